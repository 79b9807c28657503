/*
 * Turns the command's JSON output into values tests can compare; the lookups walk an already
 * parsed document and throw when a required key is absent.
 */
#include "cli/cli_json.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace ploverdane_test {

nlohmann::json parseJsonOutput(const std::string& out)
{
    // parse() refuses anything after the document but white space.
    nlohmann::json document = nlohmann::json::parse(out, nullptr, false);
    // EXPECT lets the test run on, so a null goes back, on which a later at() throws.
    EXPECT_FALSE(document.is_discarded()) << "not one JSON document:\n" << out;
    return document.is_discarded() ? nlohmann::json() : document;
}

std::vector<LayoutChange> changesInJson(const nlohmann::json& document)
{
    std::vector<LayoutChange> changes;
    for (const nlohmann::json& change : document.at("changes")) {
        std::string label = change.at("field").get<std::string>();
        // With titleSet 1 and titleInSet 2 the label gains " {VTSN=1, VTS_TTN=2}"; a missing
        // titleSet counts as 0.
        if (change.contains("title"))
            label += " {VTSN=" + std::to_string(change.value("titleSet", 0u)) +
                ", VTS_TTN=" + std::to_string(change.at("titleInSet").get<unsigned>()) + "}";
        changes.push_back({change.at("file").get<std::string>(), change.at("offset").get<uint32_t>(), label,
                           change.at("old").get<uint32_t>(), change.at("new").get<uint32_t>()});
    }
    return changes;
}

// The result points into document, which must outlive it: never pass a temporary and keep the
// reference.
const nlohmann::json& domainInJson(const nlohmann::json& document, unsigned titleSet)
{
    for (const nlohmann::json& domain : document.at("domains")) {
        if (titleSet == 0 && domain.at("domain") == "vmg") return domain;
        if (titleSet != 0 && domain.value("titleSet", 0u) == titleSet) return domain;
    }
    throw std::out_of_range("no domain for title set " + std::to_string(titleSet));
}

} // namespace ploverdane_test
