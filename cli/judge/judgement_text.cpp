/*
 * Turns a judgement or a HostError into one JSON object and back. The writing and reading halves
 * mirror each other key by key, so a field added to one must be added to the other. The key
 * "failure" tells the two kinds of text apart.
 */
#include "judge/judgement_text.h"

#include <nlohmann/json.hpp>

namespace ploverdane_cli {
namespace {

using nlohmann::json;

// An empty value is written as null, not left out, because the reader asks for each key with at().
// A finding with title set 3 and no title gives "titleSet":3 and "title":null.
template <class T>
json optional(const std::optional<T>& value)
{
    return value ? json(*value) : json(nullptr);
}

template <class T>
std::optional<T> optionalFrom(const json& value)
{
    if (value.is_null()) return std::nullopt;
    return value.get<T>();
}

// The kind travels as its enum number, so writer and reader must number PlayerFindingKind alike.
json findingJson(const PlayerFinding& finding)
{
    return {{"kind", static_cast<int>(finding.kind)}, {"text", finding.text},
            {"file", optional(finding.file)},         {"field", optional(finding.field)},
            {"titleSet", optional(finding.titleSet)}, {"title", optional(finding.title)},
            {"cell", optional(finding.cell)},         {"menu", finding.menu},
            {"sector", optional(finding.sector)},     {"found", optional(finding.found)}};
}

PlayerFinding findingFrom(const json& item)
{
    PlayerFinding finding(static_cast<PlayerFindingKind>(item.at("kind").get<int>()),
                          item.at("text").get<std::string>());
    // A missing key or a wrong type throws json::exception here, which judgementFromText turns
    // into a HostError.
    finding.file = optionalFrom<std::string>(item.at("file"));
    finding.field = optionalFrom<std::string>(item.at("field"));
    finding.titleSet = optionalFrom<unsigned>(item.at("titleSet"));
    finding.title = optionalFrom<unsigned>(item.at("title"));
    finding.cell = optionalFrom<unsigned>(item.at("cell"));
    finding.menu = item.at("menu").get<bool>();
    finding.sector = optionalFrom<int64_t>(item.at("sector"));
    finding.found = optionalFrom<int64_t>(item.at("found"));
    return finding;
}

} // namespace

std::string textOfJudgement(const FolderJudgement& judged)
{
    // Starts as an array so that a folder without findings gives [] and not null.
    json damage = json::array();
    for (const PlayerFinding& finding : judged.damage) damage.push_back(findingJson(finding));
    json differences = json::array();
    for (const BupDifference& difference : judged.bupDifferences)
        differences.push_back({{"bup", difference.bup}, {"ifo", difference.ifo}, {"bytes", difference.bytes}});
    return json{{"damage", damage}, {"bupDifferences", differences}}.dump();
}

std::string textOfFailure(const HostError& failure)
{
    return json{{"failure", failure.what()}, {"file", failure.file().u8string()}}.dump();
}

FolderJudgement judgementFromText(const std::string& text)
{
    json parsed;
    FolderJudgement judged;
    try {
        parsed = json::parse(text);
        // Asked first, since a failure's text has neither "damage" nor "bupDifferences".
        if (parsed.contains("failure")) {
            const std::string file = parsed.at("file").get<std::string>();
            // Passes the catch below, which takes json::exception alone, so the caller gets the
            // judge's own message and file.
            throw HostError(parsed.at("failure").get<std::string>(), std::filesystem::u8path(file));
        }
        for (const json& item : parsed.at("damage")) judged.damage.push_back(findingFrom(item));
        for (const json& item : parsed.at("bupDifferences"))
            judged.bupDifferences.push_back({item.at("bup").get<std::string>(), item.at("ifo").get<std::string>(),
                                             item.at("bytes").get<uint64_t>()});
    } catch (const json::exception& broken) {
        // Reached by empty or cut-off text as well as by valid JSON of another shape; no
        // half-filled judgement is returned.
        throw HostError(std::string("the judge's answer is unreadable: ") + broken.what());
    }
    return judged;
}

} // namespace ploverdane_cli
