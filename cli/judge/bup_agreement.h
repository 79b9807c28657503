// Whether each BUP is still a copy of its IFO outside the addresses a fix
// writes: a player that cannot read an IFO falls back to its BUP, and an
// old BUP kept after re-authoring gives it old tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "judge/set_model.h"

namespace ploverdane_cli {

struct BupDifference {
    std::string bup;
    std::string ifo;
    uint64_t bytes = 0; // how many bytes differ, over the length both have

    // The warning's words, with what to do.
    std::string text() const;
};

// Every domain of files that has both files. Throws HostError when one
// cannot be read.
std::vector<BupDifference> bupDifferences(const FilePlaces& files, SetSource& source);

} // namespace ploverdane_cli
