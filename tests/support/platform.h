// The few operating system calls the tests make that POSIX and Windows spell
// differently, so that the same test sources build for both.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace ploverdane_test {

// Creates a new, empty folder under the system's temporary directory whose
// name starts with prefix, and returns its path. Throws when it cannot.
std::filesystem::path makeUniqueDir(const std::string& prefix);

// Sets or removes a variable of this process's environment, where the
// library's getenv sees it.
void setEnvironment(const char* name, const std::string& value);
void unsetEnvironment(const char* name);

// Cuts or extends a file to byteCount bytes (zeros, sparse where the file
// system can). Throws std::filesystem::filesystem_error when it cannot.
void setFileSize(const std::filesystem::path& file, uint64_t byteCount);

// A text the library wrote in text mode, with "\n" line ends: on Windows the
// C runtime stores them as CR LF, which this turns back.
std::string withNewlineEnds(std::string text);

} // namespace ploverdane_test
