// One thing that keeps a set from playing as its IFO files say, found by
// the judge's walk or by the image's file systems: in words for the
// screen, with its parts for --json.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace ploverdane_cli {

enum class PlayerFindingKind {
    NO_UDF,                // players read UDF
    FILE_SYSTEMS_DISAGREE, // the ISO 9660 directory and UDF place or size a file differently
    SPLIT_FILE,            // a file in more than one extent
    NOT_AT_ADDRESS,        // an address field points elsewhere than the file system puts the file
    NO_FILE,               // an address field points at a file the image does not have
    NO_IDENTIFIER,         // an IFO or BUP without DVDVIDEO-VMG / DVDVIDEO-VTS
    BUP_BEFORE_IFO,
    VOBS_APART,            // title VOB files not back to back
    NO_NAVIGATION_PACK,    // a cell's first sector holds none
    OTHER_NAVIGATION_PACK, // it holds the navigation pack of another sector
    PAST_END,              // a cell past its VOBS or past the image's end
    NO_TITLE_SET,          // a title in title set 0 or in one VIDEO_TS.IFO does not list
    NO_TITLE_IN_SET,       // a title's VTS_TTN beyond its title set's titles
    VOBU_MAP_OUTSIDE,      // a VOBU address map entry past its VOBS
    VOBU_MAP_NOT_ASCENDING,
};

// What a fix of the addresses cannot mend: the set needs authoring again.
bool isDamage(PlayerFindingKind kind);

struct PlayerFinding {
    PlayerFinding(PlayerFindingKind what, std::string words) : kind(what), text(std::move(words)) {}

    PlayerFindingKind kind;
    std::string text; // the sentence on the screen
    std::optional<std::string> file;
    std::optional<std::string> field;
    std::optional<unsigned> titleSet; // 0: the Video Manager
    std::optional<unsigned> title;
    std::optional<unsigned> cell;
    bool menu = false;             // a cell of a menu cell table
    std::optional<int64_t> sector; // what the IFO file or the cell table gives
    std::optional<int64_t> found;  // what the image has instead
};

// "noUdf", "fileSystemsDisagree", ...: the names --json gives the kinds.
const char* playerFindingName(PlayerFindingKind kind);

} // namespace ploverdane_cli
