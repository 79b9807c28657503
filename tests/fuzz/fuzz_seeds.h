// The fuzz target's seed corpus: the shipped real sets (dvdauthor's IFO and
// BUP bytes, the VOB files' sizes) and sets made with the set builder.
#pragma once

#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"

namespace ploverdane_fuzz {

struct FuzzSeed {
    std::string name;
    Bytes input;
};

std::vector<FuzzSeed> fuzzSeeds();

} // namespace ploverdane_fuzz
