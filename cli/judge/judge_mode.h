// The judge in a program of its own: check starts this program again in
// the judge mode beside the library's run (started_program.h), with the
// folder it holds handed down, and reads the judgement it writes.
#pragma once

#include <string>

namespace ploverdane_cli {

// The program's judge mode: JUDGE_MODE_ARGUMENT, then the folder's path as
// the command shows it.
constexpr const char* JUDGE_MODE_ARGUMENT = "--ploverdane-judge-mode";

// In the judge mode: locks (shared) and lists the folder handed down and
// judges it, and writes the judgement, or the failure that stopped it, to
// standard output as judgement_text.h has it; the exit status.
int judgeForStarter(const std::string& shownPath);

} // namespace ploverdane_cli
