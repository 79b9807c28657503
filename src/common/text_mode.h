// How the log stores its line ends. The Windows C runtime's text mode turns
// "\n" into CR LF; elsewhere "\n" is stored as it stands.
#pragma once

namespace ploverdane {

#if defined(_WIN32)
constexpr const char* LOG_FILE_MODE = "wt";
#else
constexpr const char* LOG_FILE_MODE = "w";
#endif

} // namespace ploverdane
