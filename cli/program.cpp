// ploverdane: checks and fixes the sector addresses stored in the IFO and
// BUP files of a DVD-Video VIDEO_TS folder.
#include "program.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "base/command_options.h"
#include "base/command_refusal.h"
#include "base/host_error.h"
#include "batch/batch_run.h"
#include "check_command.h"
#include "fix_command.h"
#include "folder/set_file_argument.h"
#include "help_formatter.h"
#include "image/disc_image.h"
#include "image/udf_files.h"
#include "judge/judge_mode.h"
#include "platform/environment.h"
#include "platform/folder_entries.h"
#include "platform/library_version.h"
#include "platform/own_runs.h"
#include "platform/path_argument.h"
#include "platform/reader_child.h"
#include "platform/separators.h"
#include "platform/standard_output.h"
#include "report_options.h"
#include "screen/error_line.h"
#include "screen/printable.h"

using namespace ploverdane_cli;

namespace {

constexpr const char* LOG_VARIABLE = "PLOVERDANE_LOG";

const char* const FOOTER = "A folder alone, ploverdane DIR, is ploverdane check DIR.\n"
                           "Several DIRs, or --recursive, judge each disc on its own, up to --jobs at once,\n"
                           "one line per disc and then a summary.\n\n"
                           "Exit status: 0 when the set is consistent or plays as it is (check) or was fixed\n"
                           "or left as it plays (fix); 1 when check finds that the set needs a fix (with --pack,\n"
                           "unused sectors too); 2 on any error. Of several discs, the worst: 2 when one could\n"
                           "not be judged or its fix failed, else 1 when one needs a fix or does not play.";

// The arguments as given, in UTF-8; paths are made of them only once parsed.
struct PathArguments {
    std::vector<std::string> dirs;
    std::optional<std::string> logFile; // --log as given, "" included
    std::string backupDir;              // DEFAULT_BACKUP for a bare --backup
    bool recursive = false;
    unsigned jobs = 0; // 0: the default
};

// What a bare --backup stands for: no name given holds this byte.
constexpr const char* DEFAULT_BACKUP = "\x01";

void addCommonOptions(CLI::App& command, CommandOptions& options, PathArguments& arguments, const std::string& dir)
{
    command.add_option("DIR", arguments.dirs, dir + ";\nseveral are each judged on their own")
        ->required()
        ->type_name("");
    command.add_flag("-r,--recursive", arguments.recursive,
                     "Judge every VIDEO_TS folder, folder holding VIDEO_TS.IFO and .iso or .img image\n"
                     "found below each DIR (symbolic links to folders are not followed)");
    command
        .add_option("-j,--jobs", arguments.jobs,
                    "Judge up to N discs at once (default: the processors, at most " +
                        std::to_string(DEFAULT_JOBS_BOUND) + ")")
        ->option_text("N")
        ->check(CLI::Range(1u, static_cast<unsigned>(MOST_OWN_RUNS)));
    command
        .add_option("--log", arguments.logFile,
                    "Keep a copy of the library's full report of the run in FILE\n"
                    "(- for standard output; default: " +
                        variableAsWritten(LOG_VARIABLE) + ")")
        ->option_text("FILE");
    command.add_flag("-q,--quiet", options.quiet, "Print nothing but errors");
    command.add_flag("--pack", options.pack,
                     "Ask for the packed layout: unused sectors between the files need a fix too");
    addReportOptions(command, options);
}

// PLOVERDANE_LOG stands for --log; the library itself never sees it.
void takeLogOption(CommandOptions& options, const std::optional<std::string>& logFile)
{
    if (logFile) {
        options.log = std::filesystem::u8path(*logFile);
        return;
    }
    const std::optional<std::string> value = environmentVariable(LOG_VARIABLE);
    if (value && !value->empty()) {
        options.log = std::filesystem::u8path(*value);
        options.logSource = LOG_VARIABLE;
    }
    // A run that needs no report must not have the library open this name.
    unsetEnvironmentVariable(LOG_VARIABLE);
}

// Something there, or written as a path: a word that names nothing ("repair")
// is taken for a command, and said to be none.
bool isPathArgument(const std::string& argument)
{
    if (argument.empty() || argument[0] == '-') return false;
    if (pathKind(std::filesystem::u8path(argument)) != PathKind::NOTHING) return true;
    const char* separators = backslashSeparatesFolders() ? "/\\:" : "/";
    return argument.find_first_of(separators) != std::string::npos;
}

// "ploverdane DIR" is "ploverdane check DIR": what a folder dropped on the
// program gives, and what a first look at a set needs.
std::vector<const char*> withCommand(int argc, const char* const* argv)
{
    std::vector<const char*> arguments(argv, argv + argc);
    if (argc < 2) return arguments;
    const std::string first = argv[1];
    const bool named = first == "check" || first == "fix" || first == "help";
    if (!named && isPathArgument(first)) arguments.insert(arguments.begin() + 1, "check");
    return arguments;
}

// One line, like every other error of the program, with the code of
// usage errors; never a JSON document.
int usageError(const std::string& command, const std::string& what)
{
    const std::string program = command.empty() ? "ploverdane" : "ploverdane " + command;
    const CommandErrorCode code = CommandErrorCode::OPTIONS;
    std::cerr << printable(program + ": " + what + " (error " + std::to_string(static_cast<int>(code)) + ", " +
                           commandErrorName(code) + "); see " + program + " --help")
              << '\n';
    return EXIT_FAILED;
}

const char* const COMMANDS[] = {"check", "fix", "help"};

// Letters to add, drop or change to make one word of the other.
size_t editDistance(const std::string& a, const std::string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The first argument names the command; one that names none is named back,
// with the command it is closest to.
std::optional<std::string> unknownCommand(int argc, const char* const* argv)
{
    if (argc < 2 || argv[1][0] == '-') return std::nullopt;
    const std::string given = argv[1];
    const char* closest = nullptr;
    size_t best = 3; // more changes than two: no suggestion
    for (const char* command : COMMANDS) {
        if (given == command) return std::nullopt;
        if (const size_t distance = editDistance(given, command); distance < best) {
            best = distance;
            closest = command;
        }
    }
    if (closest) return "unknown command '" + given + "' (did you mean '" + closest + "'?)";
    return "unknown command '" + given + "': the commands are check, fix and help";
}

// "--log=" with nothing after the sign: the parser would take the next
// argument for the file, and the run would write over whatever it names.
bool givesEmptyLogValue(const std::vector<const char*>& arguments)
{
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string argument = arguments[i];
        if (argument == "--") return false;
        if (argument == "--log=") return true;
    }
    return false;
}

// What the program set out to print, lost: the line says so, and the
// status says it failed, unless it says so already.
int withOutputChecked(int status, const std::string& command)
{
    // Only fix changes anything: its lost report is worth a line.
    const Outcome closed = closeStandardOutput(command == "fix" ? BrokenPipe::STOPS : BrokenPipe::ENDS_SILENTLY);
    if (closed.ok()) return status;
    std::string what = "cannot write to standard output: " + closed.text();
    if (command == "fix" && status == EXIT_CONSISTENT) what += "; the set was fixed, only the report is lost";
    std::cerr << (command.empty() ? printable("ploverdane: " + what + " (error 100, CLI_HOST_FAILURE)")
                                  : hostErrorLine(command, HostError(what)))
              << '\n';
    return status == EXIT_CONSISTENT || status == EXIT_WOULD_CHANGE ? EXIT_FAILED : status;
}

// Several discs, or a tree of them: each judged by a run of its own. One
// report copy cannot stand for many runs, so --log is refused and
// PLOVERDANE_LOG left unread.
int runSeveral(const std::string& command, const PathArguments& arguments, const CommandOptions& options)
{
    if (arguments.logFile) return usageError(command, "--log is for one disc; each disc's report is in --json");
    if (options.tables) return usageError(command, "--tables is for one disc");
    unsetEnvironmentVariable(LOG_VARIABLE);
    BatchRequest request;
    request.command = command;
    for (const std::string& dir : arguments.dirs) request.paths.push_back(std::filesystem::u8path(dir));
    request.recursive = arguments.recursive;
    request.jobs = arguments.jobs;
    request.options = options;
    return runBatch(request);
}

// What the user is told of a failed parse. CLI11 asks for DIR before it
// looks at the arguments it could not place ("check -x" is about -x, not
// DIR), and names those from the back.
std::string parseErrorText(const CLI::ParseError& error, const CLI::App* command)
{
    const bool aboutArguments = dynamic_cast<const CLI::RequiredError*>(&error) != nullptr ||
        dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr;
    if (!aboutArguments || command == nullptr || command->remaining().empty()) return error.what();
    std::vector<std::string> extras = command->remaining();
    std::reverse(extras.begin(), extras.end());
    return CLI::ExtrasError(extras).what();
}

// The program's commands and their options, as CLI11 parses them into
// options and arguments.
struct CommandLine {
    CLI::App app{"Checks and fixes the sector addresses stored in the IFO and BUP files of a DVD-Video\n"
                 "VIDEO_TS folder, so that they match the files laid out one after another.",
                 "ploverdane"};
    CommandOptions options;
    PathArguments arguments;
    std::string helpTopic;
    CLI::App* check = nullptr;
    CLI::App* fix = nullptr;
    CLI::App* help = nullptr;

    CommandLine();
    // "check" or "fix" once one of them was parsed, else "".
    std::string parsedCommand() const { return check->parsed() ? "check" : fix->parsed() ? "fix" : ""; }
};

CommandLine::CommandLine()
{
    // CLI11 takes "/x" for an option on Windows: a path there may start
    // with "/" (the root of the current drive). Set before the subcommands,
    // which inherit it.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", libraryVersionText(), "Show the library's version and exit");
    // A missing command is reported after parsing, once any unknown option
    // has been named.
    app.require_subcommand(0, 1);
    app.footer(FOOTER);
    app.formatter(std::make_shared<HelpFormatter>());
    check = app.add_subcommand("check", "Show what a fix would change; change nothing");
    addCommonOptions(*check, options, arguments,
                     "The VIDEO_TS folder, the folder that holds it, or a disc image:\n"
                     "an image file, or on Linux a disc in a drive (its device, such as /dev/sr0)");
    fix = app.add_subcommand("fix", "Rewrite the stale addresses in the IFO and BUP files");
    addCommonOptions(*fix, options, arguments, "The VIDEO_TS folder, or the folder that holds it");
    fix->add_flag("--backup{" + std::string(DEFAULT_BACKUP) + "}", arguments.backupDir,
                  "Keep the replaced files in a new folder beside the disc's folder (the one that holds VIDEO_TS),\n"
                  "or, with --backup=DIR, in DIR, which must not exist yet")
        ->option_text("[=DIR]");
    help = app.add_subcommand("help", "Show this help, or the help of COMMAND");
    help->add_option("COMMAND", helpTopic, "check or fix")->check(CLI::IsMember({"check", "fix"}))->type_name("");
}

// The arguments parsed into line. A usage error, the help or the version
// ends the run there: its status.
std::optional<int> parseInto(CommandLine& line, const std::vector<const char*>& arguments, std::string& command)
{
    if (const std::optional<std::string> unknown = unknownCommand(static_cast<int>(arguments.size()), arguments.data()))
        return usageError("", *unknown);
    if (givesEmptyLogValue(arguments)) {
        command = arguments.size() > 1 ? arguments[1] : "";
        if (command != "check" && command != "fix") command.clear();
        return usageError(command, "--log needs a file name, not \"\"");
    }
    try {
        line.app.parse(static_cast<int>(arguments.size()), arguments.data());
    } catch (const CLI::CallForHelp& e) {
        return line.app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return line.app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return line.app.exit(e);
    } catch (const CLI::ParseError& e) {
        command = line.parsedCommand();
        return usageError(command,
                          parseErrorText(e,
                                         line.check->parsed()     ? line.check
                                             : line.fix->parsed() ? line.fix
                                                                  : nullptr));
    }
    if (line.help->parsed()) {
        // App::help() would describe the help command itself, the one parsed.
        std::cout << (line.helpTopic.empty()
                          ? line.app.get_formatter()->make_help(&line.app, "ploverdane", CLI::AppFormatMode::Normal)
                          : line.app.get_subcommand(line.helpTopic)->help("ploverdane"));
        return EXIT_CONSISTENT;
    }
    if (line.parsedCommand().empty()) return usageError("", "a command is needed: check, fix or help");
    return std::nullopt;
}

// Each path as typed, taken out of the platform's traps; the status of the
// first that is refused.
std::optional<int> refusedPath(const std::string& command, std::vector<std::string>& dirs)
{
    for (std::string& dir : dirs) {
        dir = folderAsTyped(dir);
        if (const std::optional<std::string> mistyped = mistypedPath(dir)) {
            std::cerr << printable("ploverdane " + command + ": " + *mistyped + " (error 102, CLI_OPTIONS)") << '\n';
            return EXIT_FAILED;
        }
        if (const std::optional<std::string> setFile = setFileNamedAsFolder(command, std::filesystem::u8path(dir)))
            return usageError(command, *setFile);
    }
    return std::nullopt;
}

// The command line parsed and run; command: "check" or "fix" once known.
int runCommandLine(int argc, const char* const* argv, std::string& command)
{
    CommandLine line;
    if (const std::optional<int> ended = parseInto(line, withCommand(argc, argv), command)) return *ended;
    command = line.parsedCommand();
    PathArguments& arguments = line.arguments;
    CommandOptions& options = line.options;
    // An empty name would otherwise fall back on PLOVERDANE_LOG, or on no copy.
    if (arguments.logFile && arguments.logFile->empty())
        return usageError(command, "--log needs a file name, not \"\"");
    if (const std::optional<int> refused = refusedPath(command, arguments.dirs)) return *refused;
    options.backup = !arguments.backupDir.empty();
    if (options.backup && arguments.backupDir != DEFAULT_BACKUP) {
        options.backupDir = std::filesystem::u8path(arguments.backupDir);
    }
    if (arguments.dirs.size() > 1 || arguments.recursive) return runSeveral(command, arguments, options);
    options.dir = std::filesystem::u8path(arguments.dirs.front());
    options.image = isDiscImage(options.dir);
    takeLogOption(options, arguments.logFile);
    if (const std::optional<std::string> conflict = conflictingOptions(options)) return usageError(command, *conflict);
    return line.check->parsed() ? runCheck(options) : runFix(options);
}

} // namespace

int ploverdane_cli::runProgram(int argc, const char* const* argv)
{
    // Started again by itself to read an image's UDF file system (Windows;
    // POSIX forks): no options, no words, only the answer.
    if (argc == 3 && std::string(argv[1]) == READER_MODE_ARGUMENT) return answerForParent(udfAnswerOf, argv[2]);
    // Started again by check to judge the folder it holds, beside the library's run.
    if (argc == 3 && std::string(argv[1]) == JUDGE_MODE_ARGUMENT) return judgeForStarter(argv[2]);
    watchStandardOutput();
    std::string command;
    const int status = runCommandLine(argc, argv, command);
    return withOutputChecked(status, command);
}
