// Why a domain stands where its IFO files place it and not where a fix puts
// it, worked out from the library's report alone: files that grew or
// shrank, domains that overlap or leave a gap, domains that move because
// one before them does, titles that point at an old place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run/change_words.h"
#include "run/run_report.h"

namespace ploverdane_cli {

enum class Finding {
    FILE_SIZE,           // an IFO or BUP is not the size its IFO records
    FILES_MISPLACED,     // the IFO places its menu or title VOB files elsewhere than they follow
    OVERLAP,             // it starts before the domain before it ends
    GAP,                 // it starts later than right after the domain before it
    DVDAUTHOR_GAP,       // the gap dvdauthor leaves before title set 1 at sector 32
    MOVES_WITH,          // it follows the domain before it, which moves
    TITLES_AT_OLD_PLACE, // these titles point at where it was recorded
    TITLES_ELSEWHERE,    // these titles point at another sector
    NO_TITLE,            // no title plays from it, so it has no recorded place
    NOT_PRESENT,         // none of its files took part
};

struct Diagnosis {
    explicit Diagnosis(Finding finding) : kind(finding) {}

    Finding kind;
    uint64_t sectors = 0;         // OVERLAP, GAP: their size; FILE_SIZE: the file's; FILES_MISPLACED: where they are
    uint64_t recordedSectors = 0; // FILE_SIZE: what the IFO records; FILES_MISPLACED: where it places them
    std::vector<std::string>
        files;                // FILE_SIZE: the files alike in both sizes; FILES_MISPLACED: "menu" or "title VOB files"
    unsigned previous = 0;    // OVERLAP, GAP, MOVES_WITH: the domain before (0: the Video Manager)
    uint64_t previousEnd = 0; // OVERLAP, GAP: where that domain's files now end, placed as recorded
    std::vector<unsigned> titles; // TITLES_*, NOT_PRESENT
    uint32_t pointsAt = 0;        // TITLES_ELSEWHERE
};

struct DomainExplanation {
    const DomainReport* domain;
    std::vector<Diagnosis> diagnoses;
};

// dvdauthor never starts title set 1 before this sector.
constexpr uint32_t DVDAUTHOR_FIRST_TITLE_SET_SECTOR = 32;

std::vector<DomainExplanation> explainSet(const RunReport& report, const std::vector<FieldChange>& changes);

} // namespace ploverdane_cli
