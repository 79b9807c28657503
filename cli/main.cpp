// ploverdane: checks and fixes the sector addresses stored in the IFO and
// BUP files of a DVD-Video VIDEO_TS folder.
#include <string>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "report_options.h"
#include "ploverdane.h"

using namespace ploverdane_cli;

namespace {

// "ploverdane 1.14": the library's version, low byte major, high byte minor.
std::string versionText()
{
    // For example 0x0E01 has the low byte 1 and the high byte 14, which gives "1.14".
    const uint16_t version = MirvalenGetVersion();
    return "ploverdane " + std::to_string(version & 0xFF) + "." + std::to_string(version >> 8);
}

const char* const EXIT_STATUS_HELP =
    "Exit status: 0 when the set is consistent (check) or was fixed (fix); 1 when check\n"
    "finds something a fix would change; 2 on any error.";

// Both subcommands bind to the same options and logFile, which works because only one of them is
// parsed in a run.
void addCommonOptions(CLI::App& command, CommandOptions& options, std::string& logFile)
{
    command.add_option("DIR", options.dir, "The VIDEO_TS folder, or the folder that holds it")
        ->required()
        ->type_name("");
    // CLI11 turns to the variable only when --log is not given, so the command line wins.
    command.add_option("--log", logFile, "Keep the library's full report of the run in FILE\n(default: $PLOVERDANE_LOG)")
        ->option_text("FILE")
        ->envname("PLOVERDANE_LOG");
    command.add_flag("-q,--quiet", options.quiet, "Print nothing but errors");
    addReportOptions(command, options);
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Checks and fixes the sector addresses stored in the IFO and BUP files of a DVD-Video\n"
                 "VIDEO_TS folder, so that they match the files laid out one after another.",
                 "ploverdane"};
    app.set_version_flag("--version", versionText(), "Show the library's version and exit");
    // Exactly one subcommand is required, so after a successful parse "not check" means fix.
    app.require_subcommand(1);
    app.footer(EXIT_STATUS_HELP);

    // CLI11 keeps references to these two and writes to them while parsing, so they must outlive
    // app.parse.
    CommandOptions options;
    std::string logFile;
    CLI::App* check = app.add_subcommand("check", "Show what a fix would change; change nothing");
    addCommonOptions(*check, options, logFile);
    CLI::App* fix = app.add_subcommand("fix", "Rewrite the stale addresses in the IFO and BUP files");
    addCommonOptions(*fix, options, logFile);
    // Registered for fix alone: check --backup is a parse error.
    fix->add_flag("--backup", options.backup, "Keep each replaced file beside it as NAME.bak");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version requests also arrive as a ParseError; app.exit prints their text and
        // returns 0. CLI11's other codes are folded into EXIT_FAILED, to keep to the statuses the
        // help text promises.
        const int status = app.exit(e);
        return status == 0 ? 0 : EXIT_FAILED;
    }
    // With neither the option nor the variable, logFile is empty and options.log stays unset.
    if (!logFile.empty()) options.log = logFile;
    if (const int refused = refuseConflictingOptions(check->parsed() ? "check" : "fix", options)) return refused;
    return check->parsed() ? runCheck(options) : runFix(options);
}
