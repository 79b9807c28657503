/*
 * Adds the --json and --tables flags before parsing, and afterwards finds the conflicts that
 * depend on parsed values: what DIR turned out to be, and where the log goes.
 */
#include "report_options.h"

#include "platform/log_target.h"

namespace ploverdane_cli {

void addReportOptions(CLI::App& command, CommandOptions& options)
{
    CLI::Option* json = command.add_flag("--json", options.json,
                                         "Write one JSON document on standard output instead of the report in words\n"
                                         "(of several discs, one line per disc, then the summary)");
    // The parser itself refuses --tables with --json, so conflictingOptions need not look for that
    // pair.
    command.add_flag("--tables", options.tables, "Also show the library's allocation tables")->excludes(json);
}

std::optional<std::string> conflictingOptions(const CommandOptions& options)
{
    // An image is checked as it is laid out: what a player finds decides.
    if (options.image && options.pack)
        return "--pack is for a VIDEO_TS folder: a disc image is checked as it is laid out";
    if (!options.json || !options.log || !namesStandardOutput(*options.log)) return std::nullopt;
    // logSource lets the message name PLOVERDANE_LOG when the log came from there.
    const std::string named = options.logSource + " " + options.log->u8string();
    // Any name but a plain - gets a note that it leads to standard output.
    const std::string what = *options.log == "-" ? "" : " (standard output)";
    return "--json and " + named + what + " cannot go together: standard output carries the JSON alone";
}

} // namespace ploverdane_cli
