// judge/: what a player finds in a set, from one model of it (a folder or an image): the walk, and the verdict it
// decides.
// The model the judge walks: where each file of the set lies, counted in
// sectors of the disc that carries it, and a source of the bytes a player
// reads there (the IFO and BUP files, and single sectors of the VOBS).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ploverdane_cli {

constexpr uint32_t SECTOR_BYTES = 2048;

using SectorBytes = std::vector<uint8_t>;

struct FilePlace {
    uint64_t sector = 0; // the disc's own sector number
    uint64_t bytes = 0;

    uint64_t sectors() const { return (bytes + SECTOR_BYTES - 1) / SECTOR_BYTES; }
};

// By name in upper case: "VIDEO_TS.IFO", "VTS_01_1.VOB".
using FilePlaces = std::map<std::string, FilePlace>;

// "VTS_03_0.IFO" for title set 3; title set 0 is the Video Manager.
std::string ifoName(unsigned titleSet);
std::string bupName(unsigned titleSet);
// File 0 is the menu VOB, 1 to 9 the title VOB files.
std::string vobName(unsigned titleSet, unsigned file);

// What the walk reads. Both throw HostError when the bytes cannot be read.
class SetSource {
public:
    virtual ~SetSource() = default;

    // The whole IFO or BUP file (zeros where a player reads nothing).
    virtual const SectorBytes& navigationBytes(const std::string& name) = 0;
    // One sector of the disc; none past its end.
    virtual std::optional<SectorBytes> sectorAt(uint64_t sector) = 0;
};

struct SetModel {
    FilePlaces files; // holds VIDEO_TS.IFO
    SetSource* source;
    // What the words call the disc: "the image".
    std::string discWords;
};

} // namespace ploverdane_cli
