/*
 * Words the results of a batch, for people or as JSON. Both summaries take their counts from
 * orderedCounts, so they list the verdicts in the same order, and both pick the discs to list with
 * needsSomething. The tally only points at its outcomes, so whoever fills it must keep them alive
 * and in place until the summary is written.
 */
#include "batch/batch_report.h"

#include <map>

#include "platform/stop_signals.h"
#include "screen/json_report.h"
#include "screen/printable.h"

namespace ploverdane_cli {
namespace {

using Json = nlohmann::ordered_json;

struct VerdictName {
    const char* verdict;
    const char* words;   // of one disc
    const char* counted; // after a count of several
};

// In the order the summary counts them; a verdict not listed is counted
// after these, under its own name.
const VerdictName VERDICTS[] = {
    {"consistent", "consistent", "consistent"},
    {"plays", "plays as it is", "play as they are"},
    {"fixed", "fixed", "fixed"},
    {"needs-fix", "needs a fix", "need a fix"},
    {"does-not-play", "does not play", "do not play"},
    {"damaged", "damaged", "damaged"},
    {"check-only", "check only", "check only"},
    {"error", "error", "errors"},
    {"stopped", "stopped", "stopped"},
};

// One needs-fix disc gives "needs a fix", three give "need a fix". A verdict outside the table has
// no plural form and gets the words of verdictWords at any count.
std::string countedWords(const std::string& verdict, size_t count)
{
    if (count != 1)
        for (const VerdictName& name : VERDICTS)
            if (verdict == name.verdict) return name.counted;
    return verdictWords(verdict);
}

std::map<std::string, size_t> countsOf(const BatchTally& tally)
{
    std::map<std::string, size_t> counts;
    for (const DiscOutcome* outcome : tally.done) ++counts[outcome->verdict];
    return counts;
}

// The counts in the table's order, then any others by name.
std::vector<std::pair<std::string, size_t>> orderedCounts(const BatchTally& tally)
{
    std::map<std::string, size_t> counts = countsOf(tally);
    std::vector<std::pair<std::string, size_t>> ordered;
    for (const VerdictName& name : VERDICTS) {
        const auto found = counts.find(name.verdict);
        if (found == counts.end()) continue;
        ordered.emplace_back(*found);
        // What is listed leaves the map, so the insert after the loop adds just the unlisted
        // verdicts, in the map's name order, and none twice.
        counts.erase(found);
    }
    ordered.insert(ordered.end(), counts.begin(), counts.end());
    return ordered;
}

std::string discs(size_t count) { return std::to_string(count) + (count == 1 ? " disc" : " discs"); }

} // namespace

// A verdict missing from the table still reads as words, its hyphens turned into spaces.
std::string verdictWords(const std::string& verdict)
{
    for (const VerdictName& name : VERDICTS)
        if (verdict == name.verdict) return name.words;
    std::string words = verdict;
    for (char& c : words)
        if (c == '-') c = ' ';
    return words;
}

std::string discLine(const DiscOutcome& outcome)
{
    std::string line = outcome.path.u8string() + ": " + verdictWords(outcome.verdict);
    if (!outcome.reason.empty()) line += ": " + outcome.reason;
    // Applied to the finished line, so that the path and the reason both pass through it.
    return printable(line);
}

// dump() without an indent puts no line break in the document, which keeps it to the one line that
// JSON Lines asks for.
void writeDiscDocument(std::ostream& out, const DiscOutcome& outcome) { out << outcome.document.dump() << '\n'; }

void writeSummaryWords(std::ostream& out, const BatchTally& tally)
{
    out << '\n' << discs(tally.discs) << ':';
    const char* separator = " ";
    for (const auto& [verdict, count] : orderedCounts(tally)) {
        out << separator << count << ' ' << countedWords(verdict, count);
        separator = ", ";
    }
    // The subtraction is unsigned, so done must never hold more outcomes than discs counts. With
    // 10 discs and 4 done it adds "6 not started".
    if (const size_t left = tally.discs - tally.done.size(); left > 0) out << separator << left << " not started";
    out << '\n';
    if (tally.stopSignal)
        out << "Stopped by " << stopSignalName(tally.stopSignal) << ": no disc was started after it.\n";
    // The heading waits for the first disc that needs something, so a batch without one prints no
    // empty list.
    bool headed = false;
    for (const DiscOutcome* outcome : tally.done) {
        if (!needsSomething(outcome->verdict)) continue;
        if (!headed) out << "Discs that need something:\n";
        headed = true;
        out << "  " << discLine(*outcome) << '\n';
    }
}

void writeSummaryDocument(std::ostream& out, const BatchTally& tally)
{
    Json counts = Json::object();
    // ordered_json keeps keys as inserted, so the counts stay in the table's order.
    for (const auto& [verdict, count] : orderedCounts(tally)) counts[verdict] = count;
    Json attention = Json::array();
    for (const DiscOutcome* outcome : tally.done)
        if (needsSomething(outcome->verdict))
            attention.push_back(Json{{"path", jsonText(outcome->path.u8string())},
                                     {"verdict", outcome->verdict},
                                     {"reason", jsonText(outcome->reason)}});
    // "discs" and "done" differ when a stop signal left some discs unstarted; "stoppedBy" is null
    // when there was no signal.
    Json summary{{"discs", tally.discs},
                 {"done", tally.done.size()},
                 {"counts", counts},
                 {"needSomething", attention},
                 {"stoppedBy", tally.stopSignal ? Json(stopSignalName(tally.stopSignal)) : Json(nullptr)}};
    out << Json{{"format", JSON_FORMAT}, {"command", tally.command}, {"summary", summary}}.dump() << '\n';
}

} // namespace ploverdane_cli
