// What a patch line changes, in the reader's words: the title or the field
// in plain words first, then the technical label. Changes of an IFO and its
// BUP that are alike (same field, same old and new value) make one entry.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "run/run_report.h"

namespace ploverdane_cli {

struct FieldChange {
    PatchLine patch;
    std::string field;                  // the label without its braces: "TT_SRPT::TT_SRP#3::VTS_SA"
    std::optional<unsigned> titleSet;   // the title set the field is about; none for the Video Manager
    std::optional<unsigned> title;      // TT_SRP#i: the title number
    std::optional<unsigned> titleInSet; // TT_SRP#i: VTS_TTN
    std::string wordsBefore;            // "title 3 (title set 2) starts at sector"
    std::string wordsAfter;             // after the values: "of title set 1", or empty
};

FieldChange describeChange(const PatchLine& patch);

// One line of the screen: a change, and the BUP's alike change when it has one.
struct ChangeLine {
    FieldChange change;
    std::optional<std::string> alikeFile; // the BUP whose change is the same
};

std::vector<ChangeLine> changeLines(const std::vector<FieldChange>& changes);

} // namespace ploverdane_cli
