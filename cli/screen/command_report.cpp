/*
 * Turns the outcome of check and fix into output. A success becomes either one JSON document or
 * prose on stdout; a failure becomes a line on stderr, followed on stdout by a JSON error document
 * when options.json is set. The success functions take their verdict from run.verdict(options) and
 * choose their sentences by it. A library failure is first tested for a file that another program
 * holds open, and if so it takes the path of host failures. withFailuresShown wraps a command's
 * body, so that an exception it throws ends in the same kind of output and in EXIT_FAILED.
 */
#include "screen/command_report.h"

#include <cstring>
#include <iostream>
#include <optional>

#include "base/command_refusal.h"
#include "base/host_error.h"
#include "judge/verdict.h"
#include "platform/library_names.h"
#include "platform/replace_check.h"
#include "platform/separators.h"
#include "screen/error_line.h"
#include "screen/json_report.h"
#include "screen/printable.h"
#include "screen/words_report.h"

namespace ploverdane_cli {
namespace {

void showTables(const RunReport& report) { std::cout << "\nThe library's allocation tables:\n" << report.tables; }

// The separator goes in front of a name once the text holds something: two names "A" and "B" give
// "A, B", and an empty list gives empty text.
std::string replacedText(const std::vector<std::string>& replaced)
{
    std::string text;
    for (const std::string& file : replaced) text += (text.empty() ? "" : ", ") + file;
    return text;
}

// Unset unless the flag vouches for info.domain, which the JSON then shows as null. A domain that
// is valid but neither of the two known ones becomes "unknown".
std::optional<std::string> domainOf(const LastErrorInfo& info)
{
    if (!(info.flags & DOMAIN_VALID)) return std::nullopt;
    if (info.domain == DOMAIN_VMG) return "vmg";
    if (info.domain == DOMAIN_VTS) return "titleSet";
    return "unknown";
}

// Fills the members that library and host failures share; the file, domain, title set and VOB file
// are left for the caller to add when it knows them. fromLibrary decides the "source" in the JSON,
// which tells a reader whose code the number is.
JsonFailure failureOf(const std::string& command, const std::filesystem::path& folder, bool image, bool fromLibrary,
                      int32_t code, std::string name, std::string message)
{
    JsonFailure failure;
    failure.command = command;
    failure.pathMember = image ? IMAGE_MEMBER : FOLDER_MEMBER;
    failure.folder = folder;
    failure.fromLibrary = fromLibrary;
    failure.code = code;
    failure.name = std::move(name);
    failure.message = std::move(message);
    return failure;
}

// The library's "access denied" for a file that another program holds open
// and shares with no one (a player, an editor), in the words the user can
// act on.
std::optional<HostError> heldFileFailure(const std::string& command, int32_t code, const LastErrorInfo& info,
                                         const std::string& detail)
{
    // Without a file name there is nothing to probe; the empty result sends the caller back to the
    // library's own line.
    if (code != ERR_ACCESS_DENIED || !(info.flags & FILENAME_VALID) || info.fileName[0] == '\0') return std::nullopt;
    // The name may fill the whole array without a terminator, so strnlen bounds it and the string
    // supplies the terminator that c_str() needs.
    const std::filesystem::path file =
        pathFromLibraryName(std::string(info.fileName, strnlen(info.fileName, sizeof info.fileName)).c_str());
    // The code alone does not say why access was denied, so the file is probed now, after the
    // failure. If the other program has let go of it meanwhile, the library's line is shown
    // instead.
    if (!heldWithoutSharing(file)) return std::nullopt;
    return HostError("cannot be read: another program has it open; close it and run " + command + " again" +
                         (command == "fix" ? "; nothing was changed" : "") + (detail.empty() ? "" : "; " + detail),
                     file);
}

// The first line of check's report.
std::string verdictLine(const CheckedRun& run, Verdict verdict)
{
    // Three verdicts are answered here; the two that call for a fix leave the switch and are told
    // apart below.
    switch (verdict) {
    case Verdict::CONSISTENT: return "The set is consistent: its IFO files record the files one after another.";
    case Verdict::PLAYS:
        return "The set plays as it is: " + unusedText(run.set.unused) + "; `fix --pack` packs the set.";
    // DAMAGED must come with at least one finding, because front() of an empty vector is
    // undefined.
    case Verdict::DAMAGED:
        return "The set is damaged, and no fix of its addresses mends it: " + remedyFor(run.judged.damage.front()) +
            ".";
    case Verdict::NEEDS_FIX:
    case Verdict::DOES_NOT_PLAY: break;
    }
    // Tested before the set's own verdict, so an interrupted fix is named even where the set would
    // play.
    if (run.interrupted) return "The set needs a fix: a fix was interrupted, and the next fix finishes it.";
    // The parameter came from run.verdict(options) and can differ from the set's own verdict. A
    // set that plays and still gets here needs the fix only to be packed.
    if (run.set.verdict == Verdict::PLAYS)
        return "The set needs a fix to be packed: " + unusedText(run.set.unused) + ".";
    return "The set needs a fix.";
}

// Who would make the changes shown: the fix that --pack asks for, where
// the set plays as it is.
std::string fixNameFor(Verdict verdict)
{
    // The empty name is a signal as well: showCheck then leaves out the list of changes, since no
    // fix would make them.
    if (verdict == Verdict::CONSISTENT || verdict == Verdict::DAMAGED) return {};
    return verdict == Verdict::PLAYS ? "`fix --pack`" : "a fix";
}

// Whatever is not CONSISTENT gets the sentence for a set that plays, so this suits only those two
// states.
std::string nothingToFixLine(const CheckedRun& run)
{
    if (run.set.verdict == Verdict::CONSISTENT) return "Nothing to fix: the set is consistent.";
    return "Nothing to fix: the set plays as it is; " + unusedText(run.set.unused) + "; `fix --pack` packs them.";
}

// Declared here because showHostFailure and showStop call it before its definition. The unnamed
// namespace further down is the same one, so both name one function.
void writeHostFailureJson(const std::string& command, const CommandOptions& options,
                          const std::filesystem::path& folder, const HostError& error);

// What a player finds on a disc of the folder that no fix mends.
void printDamage(const std::vector<PlayerFinding>& damage)
{
    if (damage.empty()) return;
    std::cout << "\nWhat a player finds on a disc of the folder, which no fix of the addresses mends:\n";
    for (const PlayerFinding& finding : damage) std::cout << "  - " << printable(finding.text) << '\n';
}

} // namespace

// json is tested before quiet, so with both set the document is still written.
void showCheck(const CommandOptions& options, const std::filesystem::path& folder, const CheckedRun& run)
{
    const Verdict verdict = run.verdict(options);
    if (options.json) {
        // The two empty values at the end are replaced and backup. Leaving replaced unset keeps
        // both members out of check's document. The pointers into run stay good because the
        // document is written before this returns.
        JsonRun json{"check", folder, &run.report, &run.changes, &run.set, verdict, std::nullopt, std::nullopt};
        json.judged = &run.judged;
        writeJsonRun(std::cout, json);
        return;
    }
    if (options.quiet) return;
    std::cout << verdictLine(run, verdict) << '\n' << "Checked " << printable(shownPath(folder)) << "\n\n";
    const std::string fixName = fixNameFor(verdict);
    printDomains(std::cout, run.report, run.changes, fixName);
    // Changes may have been computed for a set that no fix mends, so a non-empty list is not
    // enough: there must also be a fix to attribute them to.
    if (!run.changes.empty() && !fixName.empty()) {
        std::cout << '\n';
        // The heading opens a sentence, so "a fix" gets its capital, while the quoted command
        // keeps its spelling.
        printChanges(std::cout, (fixName == "a fix" ? "A fix" : fixName) + " would change", run.changes);
    }
    printDamage(run.judged.damage);
    printBupWarnings(std::cout, run.judged.bupDifferences);
    if (options.tables) showTables(run.report);
}

// replaced is handed to the JSON even when it is empty: it then prints as [] and also empties the
// document's "changes".
void showFix(const CommandOptions& options, const std::filesystem::path& folder, const CheckedRun& run,
             const std::vector<std::string>& replaced, const std::optional<std::filesystem::path>& backup)
{
    const Verdict verdict = run.verdict(options);
    if (options.json) {
        JsonRun json{"fix", folder, &run.report, &run.changes, &run.set, verdict, replaced, std::nullopt};
        json.judged = &run.judged;
        if (backup) json.backup = shownAbsolutePath(*backup);
        writeJsonRun(std::cout, json);
        return;
    }
    if (options.quiet) return;
    // The verdict describes the set as it was before files were replaced, so NEEDS_FIX here means
    // that the fix has been made.
    if (verdict != Verdict::NEEDS_FIX) {
        std::cout << nothingToFixLine(run) << '\n' << "Left " << printable(shownPath(folder)) << " as it was.\n";
    } else {
        std::cout << "Fixed " << printable(shownPath(folder)) << "\n\n";
        printChanges(std::cout, "Changed", run.changes);
        std::cout << "Replaced " << replacedText(replaced) << ".\n";
        // The unused spans also date from before the fix, hence the past tense asked of
        // unusedText.
        if (!run.set.unused.empty())
            std::cout << "The set is packed now: " << unusedText(run.set.unused, "were") << ".\n";
    }
    if (backup) std::cout << "The old files are kept in " << printable(shownPath(*backup)) << ".\n";
    printBupWarnings(std::cout, run.judged.bupDifferences);
    if (options.tables) showTables(run.report);
}

void showLibraryFailure(const std::string& command, const CommandOptions& options, const std::filesystem::path& folder,
                        int32_t code, const LastErrorInfo& info, const std::string& detail)
{
    // A held file is reported as a host failure, so the JSON carries HOST_FAILURE and the source
    // "ploverdane" in place of the library's code.
    if (const std::optional<HostError> held = heldFileFailure(command, code, info, detail)) {
        showHostFailure(command, options, folder, *held);
        return;
    }
    // Goes to stderr with or without JSON, which leaves stdout to the document alone.
    std::cerr << libraryErrorLine(command, code, info, detail) << '\n';
    if (!options.json) return;
    JsonFailure failure =
        failureOf(command, folder, options.image, true, code, PloverdaneErrorName(code), PloverdaneErrorMeaning(code));
    if (!detail.empty()) failure.message += "; " + detail;
    if ((info.flags & FILENAME_VALID) && info.fileName[0] != '\0')
        failure.file = textOfLibraryName(std::string(info.fileName, strnlen(info.fileName, sizeof info.fileName)));
    failure.domain = domainOf(info);
    // The number counts only inside the title set domain; for the Video Manager it stays null even
    // if VTS_VALID is set.
    if ((info.flags & DOMAIN_VALID) && info.domain == DOMAIN_VTS && (info.flags & VTS_VALID))
        failure.titleSet = info.vtsNumber;
    // Copied as the record holds it, so VOB_FILE_ALL appears as its number here, while the stderr
    // line puts it in words.
    if ((info.flags & DOMAIN_VALID) && (info.flags & VOB_FILE_VALID)) failure.vobFile = info.vobFileNumber;
    writeJsonFailure(std::cout, failure);
}

void showHostFailure(const std::string& command, const CommandOptions& options, const std::filesystem::path& folder,
                     const HostError& error)
{
    std::cerr << hostErrorLine(command, error) << '\n';
    writeHostFailureJson(command, options, folder, error);
}

// The line on stderr has no code, but the JSON document still carries one, chosen as for a host
// failure.
void showStop(const std::string& command, const CommandOptions& options, const std::filesystem::path& folder,
              const HostError& stop)
{
    std::cerr << stopLine(command, stop) << '\n';
    writeHostFailureJson(command, options, folder, stop);
}

namespace {
void writeHostFailureJson(const std::string& command, const CommandOptions& options,
                          const std::filesystem::path& folder, const HostError& error)
{
    if (!options.json) return;
    // The cast looks at the object's real type, so the error has to arrive by reference; a copy
    // made as a HostError would lose the refusal's own code and be reported as HOST_FAILURE.
    const auto* refusal = dynamic_cast<const CommandRefusal*>(&error);
    const CommandErrorCode code = refusal ? refusal->code() : CommandErrorCode::HOST_FAILURE;
    JsonFailure failure = failureOf(command, folder, options.image, false, static_cast<int32_t>(code),
                                    commandErrorName(code), error.what());
    if (!error.file().empty()) failure.file = shownPath(error.file());
    writeJsonFailure(std::cout, failure);
}
} // namespace

// A general exception names no file, so none is set and the JSON shows null for it.
void showUnexpectedFailure(const std::string& command, const CommandOptions& options,
                           const std::filesystem::path& folder, const std::exception& error)
{
    std::cerr << otherErrorLine(command, error) << '\n';
    if (!options.json) return;
    const CommandErrorCode code = CommandErrorCode::HOST_FAILURE;
    writeJsonFailure(std::cout,
                     failureOf(command, folder, options.image, false, static_cast<int32_t>(code),
                               commandErrorName(code), error.what()));
}

int withFailuresShown(const std::string& command, const CommandOptions& options, const std::filesystem::path& folder,
                      const std::function<int()>& body)
{
    // Handlers are tried in order, so HostError stands first; the general one would drop its file
    // and any refusal code. Something thrown that is not a std::exception passes through.
    try {
        return body();
    } catch (const HostError& e) {
        showHostFailure(command, options, folder, e);
    } catch (const std::exception& e) {
        showUnexpectedFailure(command, options, folder, e);
    }
    // Reached only after a handler has run; a status that body returns, failing or not, goes to
    // the caller unchanged.
    return EXIT_FAILED;
}

} // namespace ploverdane_cli
