// The changes that a layout the test works out by hand asks for in a set's
// IFO and BUP files, to compare with what ploverdane says it changes.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "support/expected_layout.h"
#include "support/set_builder.h"

namespace ploverdane_test {

struct LayoutChange {
    std::string file; // the file's name
    uint32_t offset;
    std::string label; // as the library's log writes it
    uint32_t oldValue;
    uint32_t newValue;

    bool operator<(const LayoutChange& other) const
    {
        return std::tie(file, offset, label, oldValue, newValue) <
            std::tie(other.file, other.offset, other.label, other.oldValue, other.newValue);
    }
    bool operator==(const LayoutChange& other) const { return !(*this < other) && !(other < *this); }
};

std::ostream& operator<<(std::ostream& out, const LayoutChange& change);

// Every stored field of every IFO and BUP that differs from the layout.
std::vector<LayoutChange> changesTheLayoutAsks(const BuiltSet& set, const ExpectedLayout& layout);

} // namespace ploverdane_test
