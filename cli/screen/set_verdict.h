// Whether a set plays as its IFO files record it: consistent (they record
// the packed layout), playing as it is (every file at or after the end of
// the one before, so a disc image realises the recorded places by padding
// alone, and all that differs from the packed layout is unused sectors), or
// needing a fix. Worked out from the library's report alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "screen/change_words.h"
#include "run/run_report.h"

namespace ploverdane_cli {

enum class Verdict {
    CONSISTENT, // the IFO files record the packed layout
    PLAYS,      // only unused sectors differ from it
    NEEDS_FIX,  // anything else
};

// Sectors that no file takes, where the IFO files place them.
struct UnusedSpan {
    uint64_t start = 0;   // from the first sector of VIDEO_TS.IFO
    uint64_t sectors = 0;
    std::string afterFile; // the file before them
    // Set when they lie between two domains: the one before (0: the Video Manager).
    std::optional<unsigned> afterDomain;

    // "VIDEO_TS.IFO", "title set 1", "the Video Manager".
    std::string after() const;
};

struct SetVerdict {
    Verdict verdict = Verdict::NEEDS_FIX;
    // Between files placed in order; in a set that needs a fix, those
    // among the files that are in order.
    std::vector<UnusedSpan> unused;

    uint64_t unusedSectors() const;
};

// titleSetOfTitle: the title set of title i at index i - 1, as VIDEO_TS.IFO
// lists them; none when unknown, and then any title that moves needs a fix.
SetVerdict judgeSet(const RunReport& report, const std::vector<FieldChange>& changes,
                    const std::optional<std::vector<uint8_t>>& titleSetOfTitle);

// With --pack, unused sectors need a fix too.
Verdict verdictFor(const SetVerdict& set, bool pack);

// "24 sectors after VIDEO_TS.IFO are unused", "39 sectors are unused: 24
// after VIDEO_TS.IFO and 15 after title set 1"; verb: "are" or "were".
std::string unusedText(const std::vector<UnusedSpan>& unused, const std::string& verb = "are");

// "consistent", "plays", "needs-fix".
const char* verdictName(Verdict verdict);

} // namespace ploverdane_cli
