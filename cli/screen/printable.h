// Names as they may reach a terminal: a file name can hold any byte but the
// slash, and control characters in it would move the cursor, change colours
// or retitle the window.
#pragma once

#include <string>

namespace ploverdane_cli {

// text with every control character (C0, DEL, C1), every byte that is not
// part of valid UTF-8, and the backslash written as \xHH (the backslash as
// \\, but on Windows, where it separates folders and no name holds a control
// character), so that the result reads back unambiguously.
std::string printable(const std::string& text);

} // namespace ploverdane_cli
