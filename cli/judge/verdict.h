// The verdicts the judge gives, the same for a folder and an image, and
// what each means for the exit status and for fix.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "judge/finding.h"

namespace ploverdane_cli {

enum class Verdict {
    CONSISTENT,    // a folder: the IFO files record the packed layout
    PLAYS,         // a folder: only unused sectors differ from it; an image: every address lands
    NEEDS_FIX,     // a folder: a fix of the addresses mends it
    DOES_NOT_PLAY, // an image: an address lands elsewhere; build it again from a fixed folder
    DAMAGED,       // either: what a fix of the addresses cannot mend
};

// "consistent", "plays", "needs-fix", "does-not-play", "damaged".
const char* verdictName(Verdict verdict);

// 0 for consistent and plays, 1 for needs-fix and does-not-play, 2 for damaged.
int exitStatusFor(Verdict verdict);

// An image: damaged when the walk found damage, else whether it found
// anything at all.
Verdict imageVerdict(const std::vector<PlayerFinding>& findings);

// What the walk of a folder found that no fix of its addresses mends.
std::vector<PlayerFinding> damageIn(const std::vector<PlayerFinding>& findings);

// What the user should do of the first damage: "re-author title set 1: the
// cells of VTS_01_1.VOB do not start where VTS_01_0.IFO says".
std::string remedyFor(const PlayerFinding& damage);

} // namespace ploverdane_cli
