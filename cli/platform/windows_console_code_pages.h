// The console's code pages, UTF-8 for the run and as they were afterwards:
// the next program in the window reads and prints in the code pages the
// user chose, however the run ended.
#pragma once

namespace ploverdane_cli {

// Keeps the console's input and output code pages, then has the console
// show UTF-8; they are set back at exit, at std::terminate and at a console
// event that ends the process. Nothing when no console shows the output.
void speakUtf8ToTheConsole();

// Sets back the code pages kept; safe from any thread, at any time, twice.
void restoreConsoleCodePages();

} // namespace ploverdane_cli
