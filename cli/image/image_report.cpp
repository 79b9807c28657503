/*
 * Writes the outcome of a disc image check in one of two forms. showImageCheck picks the form:
 * with json set, writeJson builds one document, even when quiet is set too; with quiet alone
 * nothing is written; otherwise the report on the set, the changes a fix would make and the
 * player's findings are printed in turn. An empty list of findings is what counts as an image that
 * plays.
 */
#include "image/image_report.h"

#include <iostream>

#include "screen/json_report.h"
#include "screen/printable.h"
#include "platform/separators.h"
#include "screen/words_report.h"

namespace ploverdane_cli {
namespace {

using Json = nlohmann::ordered_json;

// What the words of the set call a fix: the image itself is never fixed.
const std::string FIX_OF_THE_FOLDER = "a fix of the folder";

// Beyond this the screen says how many more; --json lists every one.
constexpr size_t MAX_SHOWN_FINDINGS = 40;

// An absent optional leaves its member out instead of writing null, so a reader of the JSON has to
// test for it. Ordered JSON keeps the members in the order they are added here.
Json findingJson(const ImageFinding& finding)
{
    Json json{{"kind", imageFindingName(finding.kind)}, {"message", jsonText(finding.text)}};
    if (finding.file) json["file"] = *finding.file;
    if (finding.field) json["field"] = *finding.field;
    if (finding.titleSet) json["titleSet"] = *finding.titleSet;
    if (finding.title) json["title"] = *finding.title;
    if (finding.cell) {
        // The menu flag means something only beside a cell number, so the two are written together
        // or not at all.
        json["cell"] = *finding.cell;
        json["menu"] = finding.menu;
    }
    if (finding.sector) json["sector"] = *finding.sector;
    if (finding.found) json["found"] = *finding.found;
    return json;
}

void writeJson(const CommandOptions& options, const std::filesystem::path& image, const CheckedRun& run,
               const std::vector<ImageFinding>& findings)
{
    JsonRun json{"check", image, &run.report, &run.changes, &run.set, run.verdict(options), std::nullopt, std::nullopt};
    json.pathMember = IMAGE_MEMBER;
    Json document = jsonRunDocument(json);
    Json list = Json::array();
    for (const ImageFinding& finding : findings) list.push_back(findingJson(finding));
    // Whether the image plays rests on the findings alone, not on the verdict of the run above.
    document["player"] = Json{{"plays", findings.empty()}, {"findings", list}};
    writeJsonDocument(std::cout, document);
}

void printFindings(const std::vector<ImageFinding>& findings)
{
    std::cout << "What a player finds, following the addresses from VIDEO_TS.IFO (sectors counted from it):\n";
    if (findings.empty()) {
        std::cout << "  every address lands where it should.\n\nThe image plays.\n";
        return;
    }
    // With 43 findings this prints 40 and the line after it says 3 more; with exactly 40 that line
    // is left out.
    for (size_t i = 0; i < findings.size() && i < MAX_SHOWN_FINDINGS; ++i)
        std::cout << "  - " << printable(findings[i].text) << '\n';
    if (findings.size() > MAX_SHOWN_FINDINGS)
        std::cout << "  and " << findings.size() - MAX_SHOWN_FINDINGS << " more (--json lists them all)\n";
    std::cout << "\nThe image does not play as it is: build it again from a fixed folder, with "
                 "genisoimage -dvd-video or another DVD-Video image maker.\n";
}

} // namespace

void showImageCheck(const CommandOptions& options, const std::filesystem::path& image, const CheckedRun& run,
                    const std::vector<ImageFinding>& findings)
{
    if (options.json) {
        writeJson(options, image, run, findings);
        return;
    }
    if (options.quiet) return;
    std::cout << "Checked the disc image " << printable(shownPath(image)) << "\n\n"
              << "The set on it, for information (an image's layout is what it is; what a player finds decides):\n";
    printDomains(std::cout, run.report, run.changes, FIX_OF_THE_FOLDER);
    if (!run.changes.empty()) {
        std::cout << '\n';
        printChanges(std::cout, "A fix of the folder would change", run.changes);
    }
    std::cout << '\n';
    printFindings(findings);
}

} // namespace ploverdane_cli
