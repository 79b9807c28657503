// Reading what `ploverdane --json` writes, for the tests.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/layout_changes.h"

namespace ploverdane_test {

// The whole of standard output as one JSON document; fails the test (and
// returns null) when it is not exactly one document.
nlohmann::json parseJsonOutput(const std::string& out);

// The "changes" of a document in the form of changesTheLayoutAsks: the
// label rebuilt from "field", "titleSet" and "titleInSet".
std::vector<LayoutChange> changesInJson(const nlohmann::json& document);

// The domain of a document: 0 for the Video Manager, t for title set t.
const nlohmann::json& domainInJson(const nlohmann::json& document, unsigned titleSet);

} // namespace ploverdane_test
