// What a batch prints: one line per disc (its path, its verdict, the first
// reason), then a summary: the count of each verdict and a line for each
// disc that needs something. With --json, JSON Lines: each disc's own
// document with its "path", then one summary document.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "batch/disc_outcome.h"

namespace ploverdane_cli {

struct BatchTally {
    std::string command;                  // "check" or "fix"
    std::vector<const DiscOutcome*> done; // in the discs' order
    size_t discs = 0;                     // found, started or not
    int stopSignal = 0;                   // the signal that stopped the batch, or 0
};

// "needs a fix", "does not play", ...
std::string verdictWords(const std::string& verdict);

std::string discLine(const DiscOutcome& outcome);
void writeDiscDocument(std::ostream& out, const DiscOutcome& outcome);

void writeSummaryWords(std::ostream& out, const BatchTally& tally);
void writeSummaryDocument(std::ostream& out, const BatchTally& tally);

} // namespace ploverdane_cli
