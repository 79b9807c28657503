// The program behind main: its arguments in UTF-8, its exit status back.
#pragma once

namespace ploverdane_cli {

int runProgram(int argc, const char* const* argv);

} // namespace ploverdane_cli
