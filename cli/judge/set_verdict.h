// Whether a folder's addresses play as its IFO files record them:
// consistent (they record the packed layout), playing as it is (every file
// at or after the end of the one before, so a disc image realises the
// recorded places by padding alone, and all that differs from the packed
// layout is unused sectors), or needing a fix. Worked out from the
// library's report alone; the walk of the folder's model adds the damage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "judge/verdict.h"
#include "run/change_words.h"
#include "run/run_report.h"

namespace ploverdane_cli {

// Sectors that no file takes, where the IFO files place them.
struct UnusedSpan {
    uint64_t start = 0; // from the first sector of VIDEO_TS.IFO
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
};

// titleSetOfTitle: the title set of title i at index i - 1, as VIDEO_TS.IFO
// lists them; none when unknown, and then any title that moves needs a fix.
SetVerdict judgeSet(const RunReport& report, const std::vector<FieldChange>& changes,
                    const std::optional<std::vector<uint8_t>>& titleSetOfTitle);

// With --pack, unused sectors need a fix too.
Verdict verdictFor(const SetVerdict& set, bool pack);

// A folder's verdict: damage that no fix mends first; then an interrupted
// fix, which the next fix finishes, whatever the fields say; then the
// addresses, as verdictFor judges them.
Verdict folderVerdict(const SetVerdict& set, bool damaged, bool interrupted, bool pack);

// "24 sectors after VIDEO_TS.IFO are unused", "39 sectors are unused: 24
// after VIDEO_TS.IFO and 15 after title set 1"; verb: "are" or "were".
std::string unusedText(const std::vector<UnusedSpan>& unused, const std::string& verb = "are");

} // namespace ploverdane_cli
