// How paths are written on this platform.
#pragma once

namespace ploverdane_cli {

// True on Windows, where "\" separates folders (and no file name holds a
// control character to be escaped); false where "\" is a character of a name.
bool backslashSeparatesFolders();

} // namespace ploverdane_cli
