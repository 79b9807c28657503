#include "report_options.h"

#include "base/command_refusal.h"
#include "platform/log_target.h"
#include "screen/command_report.h"

namespace ploverdane_cli {

void addReportOptions(CLI::App& command, CommandOptions& options)
{
    CLI::Option* json = command.add_flag(
        "--json", options.json, "Write one JSON document on standard output instead of the report in words");
    command.add_flag("--tables", options.tables, "Also show the library's allocation tables")->excludes(json);
}

int refuseConflictingOptions(const std::string& command, const CommandOptions& options)
{
    if (!options.json || !options.log || !namesStandardOutput(*options.log)) return 0;
    const std::string named = options.logSource + " " + options.log->u8string();
    const std::string what = *options.log == "-" ? "" : " (standard output)";
    showHostFailure(command, options, options.dir,
                    CommandRefusal(CommandErrorCode::OPTIONS, "--json and " + named + what +
                                                                  " cannot go together: standard output carries the "
                                                                  "JSON alone"));
    return EXIT_FAILED;
}

} // namespace ploverdane_cli
