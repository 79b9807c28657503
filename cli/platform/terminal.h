// What the program runs on, for the choices a batch makes: a progress line
// only for a person watching, and no more discs at once than processors.
#pragma once

namespace ploverdane_cli {

// Whether standard error is a terminal (on Windows a console).
bool standardErrorIsTerminal();

// The processors this process may run on (taskset and the like included).
unsigned availableProcessors();

} // namespace ploverdane_cli
