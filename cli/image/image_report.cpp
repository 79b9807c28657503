/*
 * Shows the check of a disc image, as one JSON document or as text for the screen. showImageCheck
 * picks the form, and JSON is written even when options.quiet is set. Both forms keep the
 * library's results on the set apart from the ImageJudgement, whose verdict is the image's.
 */
#include "image/image_report.h"

#include <iostream>

#include "judge/verdict.h"
#include "platform/separators.h"
#include "screen/json_report.h"
#include "screen/printable.h"
#include "screen/words_report.h"

namespace ploverdane_cli {
namespace {

using Json = nlohmann::ordered_json;

// What the words of the set call a fix: the image itself is never fixed.
const std::string FIX_OF_THE_FOLDER = "a fix of the folder";

// Beyond this the screen says how many more; --json lists every one.
constexpr size_t MAX_SHOWN_FINDINGS = 40;

// "verdict" is the image's; the set's own stays information, as "setVerdict".
void writeJson(const CommandOptions& options, const std::filesystem::path& image, const CheckedRun& run,
               const ImageJudgement& judged)
{
    JsonRun json{"check", image, &run.report, &run.changes, &run.set, judged.verdict, std::nullopt, std::nullopt};
    json.pathMember = IMAGE_MEMBER;
    Json document = jsonRunDocument(json);
    Json ordered;
    // An ordered_json keeps the order of insertion, so the document is rebuilt member by member to
    // place "setVerdict" right after "verdict"; added afterwards it would stand at the end.
    for (auto& [key, value] : document.items()) {
        ordered[key] = value;
        if (key == "verdict") ordered["setVerdict"] = verdictName(run.verdict(options));
    }
    Json list = Json::array();
    for (const PlayerFinding& finding : judged.findings) list.push_back(findingJson(finding));
    ordered["player"] = Json{{"plays", judged.verdict == Verdict::PLAYS}, {"findings", list}};
    ordered["warnings"] = warningsJson(judged.bupDifferences);
    writeJsonDocument(std::cout, ordered);
}

// An empty list ends with the image playing, without a look at verdict, so the caller must pass a
// verdict that fits the findings.
void printFindings(const std::vector<PlayerFinding>& findings, Verdict verdict)
{
    std::cout << "What a player finds, following the addresses from VIDEO_TS.IFO (sectors counted from it):\n";
    if (findings.empty()) {
        std::cout << "  every address lands where it should.\n\nThe image plays.\n";
        return;
    }
    for (size_t i = 0; i < findings.size() && i < MAX_SHOWN_FINDINGS; ++i)
        std::cout << "  - " << printable(findings[i].text) << '\n';
    // With 45 findings, 40 are printed and this line says 5 more.
    if (findings.size() > MAX_SHOWN_FINDINGS)
        std::cout << "  and " << findings.size() - MAX_SHOWN_FINDINGS << " more (--json lists them all)\n";
    if (verdict == Verdict::DAMAGED) {
        // front() needs an element: a DAMAGED verdict must come with at least one finding that
        // damageIn picks.
        std::cout << "\nThe image is damaged, and no fix of its addresses mends it: "
                  << printable(remedyFor(damageIn(findings).front())) << ", then build the image again.\n";
        return;
    }
    std::cout << "\nThe image does not play as it is: build it again from a fixed folder, with "
                 "genisoimage -dvd-video or another DVD-Video image maker.\n";
}

} // namespace

void showImageCheck(const CommandOptions& options, const std::filesystem::path& image, const CheckedRun& run,
                    const ImageJudgement& judged)
{
    if (options.json) {
        writeJson(options, image, run, judged);
        return;
    }
    if (options.quiet) return;
    std::cout << "Checked the disc image " << printable(shownPath(image)) << "\n\n"
              << "The set on it, for information (an image's layout is what it is; what a player finds decides):\n";
    printDomains(std::cout, run.report, run.changes, FIX_OF_THE_FOLDER);
    // Without changes the heading is left out too, rather than standing over an empty list.
    if (!run.changes.empty()) {
        std::cout << '\n';
        printChanges(std::cout, "A fix of the folder would change", run.changes);
    }
    std::cout << '\n';
    printFindings(judged.findings, judged.verdict);
    printBupWarnings(std::cout, judged.bupDifferences);
}

} // namespace ploverdane_cli
