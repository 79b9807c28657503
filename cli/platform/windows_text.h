// Windows' UTF-16 and the program's UTF-8, and the system's error texts.
#pragma once

#include <string>

namespace ploverdane_cli {

std::wstring wideFromUtf8(const std::string& text);
std::string utf8FromWide(const std::wstring& text);

// One argument of a command line as CommandLineToArgvW reads it back:
// quoted, the backslashes before a quote and at the end doubled.
std::wstring commandLineWord(const std::wstring& argument);

// The system's words for a GetLastError() code, in UTF-8, on one line.
std::string windowsErrorText(unsigned long error);
// The same for GetLastError() now.
std::string lastWindowsErrorText();

} // namespace ploverdane_cli
