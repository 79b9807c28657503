/*
 * Turns what one run left behind, its output, its stderr lines and its exit status or signal, into
 * a single outcome for the batch. The stderr lines are named first, because the first of them can
 * serve as the reason; then the output is parsed, and the members it holds decide verdict and
 * reason. Output that is no JSON object is replaced by a failure document built here, the same
 * kind a disc that was never run gets. Absent members read as empty or zero, so a sparse document
 * still yields an outcome.
 */
#include "batch/disc_outcome.h"

#include <sstream>

#include "base/command_options.h"
#include "base/screen_numbers.h"
#include "platform/separators.h"
#include "screen/json_report.h"
#include "screen/printable.h"

namespace ploverdane_cli {
namespace {

using Json = nlohmann::ordered_json;

// An absent member, one that is not a string, or a value that is no object all read as empty, so
// callers can compare the result without checking first.
std::string text(const Json& value, const char* member)
{
    const auto found = value.find(member);
    return found != value.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Only a non-negative whole number counts; a negative one, a fraction or an absent member reads as
// 0.
uint64_t number(const Json& value, const char* member)
{
    const auto found = value.find(member);
    return found != value.end() && found->is_number_unsigned() ? found->get<uint64_t>() : 0;
}

// Whatever is not "vmg" is taken for a title set, so an empty object comes out as "title set 0".
std::string domainName(const Json& domain)
{
    if (text(domain, "domain") == "vmg") return "the Video Manager";
    return "title set " + std::to_string(number(domain, "titleSet"));
}

std::string sectors(uint64_t count) { return sectorCount(count); }

// Joins as in a sentence: 1, 2, 3 becomes "1, 2 and 3", and two values get only the "and". Values
// that are not strings, such as title numbers, are written as JSON writes them.
std::string listed(const Json& values)
{
    std::string list;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) list += i + 1 == values.size() ? " and " : ", ";
        list += values[i].is_string() ? values[i].get<std::string>() : values[i].dump();
    }
    return list;
}

// One diagnosis of the document in a few words.
std::string diagnosisWords(const Json& domain, const Json& diagnosis)
{
    const std::string kind = text(diagnosis, "kind");
    const std::string name = domainName(domain);
    const Json previous = diagnosis.value("previous", Json::object());
    if (kind == "overlap")
        return name + " overlaps " + domainName(previous) + " by " + sectors(number(diagnosis, "sectors"));
    if (kind == "gap") return "a gap of " + sectors(number(diagnosis, "sectors")) + " before " + name;
    if (kind == "dvdauthorGap")
        return "a gap of " + sectors(number(diagnosis, "sectors")) + " before " + name + ", as dvdauthor leaves one";
    if (kind == "fileSize")
        return listed(diagnosis.value("files", Json::array())) + ": " + sectors(number(diagnosis, "sectors")) +
            ", the IFO records " + screenNumber(number(diagnosis, "recordedSectors"));
    if (kind == "filesMisplaced")
        return std::string(text(diagnosis, "part") == "menu" ? "the menu" : "the title VOB files") + " of " + name +
            " recorded at sector " + screenNumber(number(diagnosis, "recordedStart")) + ", not " +
            screenNumber(number(diagnosis, "start"));
    if (kind == "movesWith") return name + " moves with " + domainName(previous);
    if (kind == "titlesAtOldPlace")
        return "titles " + listed(diagnosis.value("titles", Json::array())) + " point at the old place";
    // A kind not handled above still reaches the user, under its name in the document.
    return name + ": " + kind;
}

// The diagnosis that says most: one that only follows from another (a
// domain moved along, titles left behind) comes after every other.
std::string firstDiagnosis(const Json& document)
{
    std::string follower;
    for (const Json& domain : document.value("domains", Json::array())) {
        for (const Json& diagnosis : domain.value("diagnoses", Json::array())) {
            const std::string kind = text(diagnosis, "kind");
            const bool follows = kind == "movesWith" || kind == "titlesAtOldPlace";
            if (!follows) return diagnosisWords(domain, diagnosis);
            // Only the first follower is kept, and it is returned only when no domain has another
            // kind: movesWith followed by gap gives the gap. Without any diagnosis the result is
            // empty, and folderReason looks elsewhere.
            if (follower.empty()) follower = diagnosisWords(domain, diagnosis);
        }
    }
    return follower;
}

// What a stderr line says once "ploverdane check: " and the disc are off it.
std::string lineBody(const std::string& line, const std::string& prefix, const std::string& disc)
{
    // rfind from position 0 matches only at the start of the line. A line without the prefix is
    // kept whole.
    std::string body = line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line;
    if (body.rfind(disc + ": ", 0) == 0) body = body.substr(disc.size() + 2);
    return body;
}

// The run's stderr, each line naming the disc, which a run on one disc need not.
std::string namedLines(const std::string& err, const std::string& command, const std::string& disc,
                       std::string& firstLine)
{
    const std::string prefix = "ploverdane " + command + ": ";
    std::istringstream lines(err);
    std::string named;
    for (std::string line; std::getline(lines, line);) {
        // The caller's firstLine takes the first body that is not empty, so blank lines are passed
        // over.
        if (firstLine.empty()) firstLine = lineBody(line, prefix, disc);
        // Prefix and disc are taken off before they are put on, so a line that already names the
        // disc does not name it twice: for disc D, "ploverdane check: x" and "ploverdane check: D:
        // x" both become "ploverdane check: D: x".
        named += prefix + disc + ": " + lineBody(line, prefix, disc) + "\n";
    }
    return named;
}

std::string errorReason(const Json& error, const std::filesystem::path& disc)
{
    std::string reason = text(error, "message");
    const std::string file = text(error, "file");
    // The file is added only when it is not the disc itself, given either as the whole path or as
    // its last part.
    if (!file.empty() && file != disc.u8string() && file != disc.filename().u8string()) reason += "; file " + file;
    return reason;
}

// Only the three known verdicts are passed on. Anything else is settled by the player's "plays",
// and where that is absent too the image counts as not playing.
std::string imageVerdict(const Json& document)
{
    const std::string said = text(document, "verdict");
    if (said == "plays" || said == "does-not-play" || said == "damaged") return said;
    const Json player = document.value("player", Json::object());
    return player.value("plays", false) ? "plays" : "does-not-play";
}

std::string imageReason(const Json& document)
{
    const Json findings = document.value("player", Json::object()).value("findings", Json::array());
    return findings.empty() ? std::string() : text(findings[0], "message");
}

// For a set that needs a fix or is damaged, the reason is the first of these that exists: a
// diagnosis, the first stderr line, the number of changes. A consistent set gets no reason.
std::string folderReason(const std::string& verdict, const Json& document, const std::string& firstLine)
{
    if (verdict == "plays")
        return sectors(number(document.value("unused", Json::object()), "sectors")) +
            " unused; fix --pack packs the set";
    if (verdict == "fixed") {
        const size_t replaced = document.value("replaced", Json::array()).size();
        return "replaced " + std::to_string(replaced) + (replaced == 1 ? " file" : " files");
    }
    if (verdict != "needs-fix" && verdict != "damaged") return {};
    if (const std::string diagnosis = firstDiagnosis(document); !diagnosis.empty()) return diagnosis;
    if (!firstLine.empty()) return firstLine;
    const size_t changes = document.value("changes", Json::array()).size();
    return std::to_string(changes) + (changes == 1 ? " field" : " fields") + " to change";
}

Json failureDocument(const std::string& command, const FoundDisc& disc, const std::string& why)
{
    const std::string shown = jsonText(shownAbsolutePath(disc.path));
    Json error{{"source", "ploverdane"},
               {"code", 100},
               {"name", "CLI_HOST_FAILURE"},
               {"message", jsonText(why)},
               {"file", jsonText(disc.path.u8string())},
               {"domain", nullptr},
               {"titleSet", nullptr},
               {"vobFile", nullptr}};
    // The disc stands under the image or the folder member according to its kind, so a reader
    // finds it where a report of that kind has it.
    return Json{{"format", JSON_FORMAT},
                {"command", command},
                {disc.image ? IMAGE_MEMBER : FOLDER_MEMBER, shown},
                {"error", error}};
}

// The path first, where a reader of the lines looks for it.
Json withPath(const Json& document, const std::filesystem::path& path)
{
    Json result{{"path", jsonText(path.u8string())}};
    // The ordered JSON keeps members as they were inserted. Should the document have a "path" of
    // its own, its value replaces this one, but the place in front stays.
    for (const auto& [key, value] : document.items()) result[key] = value;
    return result;
}

int stopSignalOf(const OwnRunResult& result)
{
    // A run can be ended by the signal itself or catch it and exit with 128 + N. Only N from 1 to
    // 64 is read as a signal: status 130 gives 2, while 128 and 193 give 0.
    if (result.signal != 0) return result.signal;
    return result.exitStatus > 128 && result.exitStatus < 128 + 65 ? result.exitStatus - 128 : 0;
}

} // namespace

// Lists the verdicts that ask nothing, so "error", "stopped" and a verdict unknown here count as
// needing attention.
bool needsSomething(const std::string& verdict)
{
    return verdict != "consistent" && verdict != "plays" && verdict != "fixed" && verdict != "check-only";
}

DiscOutcome outcomeOfRun(const std::string& command, const FoundDisc& disc, const OwnRunResult& result)
{
    DiscOutcome outcome;
    outcome.path = disc.path;
    // A run killed by a signal has no exit status of its own to pass on, so it counts as failed.
    outcome.exitStatus = result.signal != 0 ? EXIT_FAILED : result.exitStatus;
    outcome.stopSignal = stopSignalOf(result);
    std::string firstLine;
    // The disc is given in printable form, and that is the form lineBody looks for in the lines.
    // This call also fills firstLine, which the branches below use.
    outcome.errorLines = namedLines(result.err, command, printable(disc.path.u8string()), firstLine);
    // With exceptions turned off, output that cannot be parsed, empty output included, comes back
    // as a discarded value instead of throwing.
    Json document = Json::parse(result.out, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        outcome.verdict = outcome.stopSignal ? "stopped" : "error";
        outcome.reason = !firstLine.empty() ? firstLine : "the run of the program wrote no report";
        outcome.document = withPath(failureDocument(command, disc, outcome.reason), disc.path);
        // A run without a report must not pass for a success: status 0 is raised to EXIT_FAILED,
        // while higher ones are kept.
        if (outcome.exitStatus < EXIT_FAILED) outcome.exitStatus = EXIT_FAILED;
        return outcome;
    }
    outcome.document = withPath(document, disc.path);
    // The order matters: a stopped run is "stopped" even if its document is complete, and an error
    // comes before any verdict. A "player" member marks the report of an image; what is left is a
    // folder's.
    if (outcome.stopSignal) {
        outcome.verdict = "stopped";
        outcome.reason = firstLine;
    } else if (document.contains("error")) {
        outcome.verdict = "error";
        outcome.reason = errorReason(document["error"], disc.path);
    } else if (document.contains("player")) {
        outcome.verdict = imageVerdict(document);
        outcome.reason = outcome.verdict == "plays" ? std::string() : imageReason(document);
    } else {
        // Files actually replaced outweigh the verdict in the document, so such a disc is reported
        // as fixed.
        const bool replaced = !document.value("replaced", Json::array()).empty();
        outcome.verdict = replaced ? "fixed" : text(document, "verdict");
        outcome.reason = folderReason(outcome.verdict, document, firstLine);
    }
    // A folder's document without a verdict in words ends here, as an error.
    if (outcome.verdict.empty()) outcome.verdict = "error";
    return outcome;
}

// No run exists to take anything from, so status, document and stderr line are all made here from
// why, the line in the same shape namedLines gives.
DiscOutcome outcomeOfFailure(const std::string& command, const FoundDisc& disc, const std::string& why)
{
    DiscOutcome outcome;
    outcome.path = disc.path;
    outcome.verdict = "error";
    outcome.reason = why;
    outcome.document = withPath(failureDocument(command, disc, why), disc.path);
    outcome.exitStatus = EXIT_FAILED;
    outcome.errorLines = printable("ploverdane " + command + ": " + disc.path.u8string() + ": " + why +
                                   " (error 100, CLI_HOST_FAILURE)") +
        "\n";
    return outcome;
}

// No run is started for such an image: the exit status stays 0 and there are no stderr lines, so
// it does not make the batch fail.
DiscOutcome checkOnlyOutcome(const std::string& command, const FoundDisc& disc)
{
    DiscOutcome outcome;
    outcome.path = disc.path;
    outcome.verdict = "check-only";
    outcome.reason = "a disc image is never changed; check tells whether it plays";
    outcome.document = Json{{"path", jsonText(disc.path.u8string())},
                            {"format", JSON_FORMAT},
                            {"command", command},
                            {IMAGE_MEMBER, jsonText(shownAbsolutePath(disc.path))},
                            {"checkOnly", true}};
    return outcome;
}

} // namespace ploverdane_cli
