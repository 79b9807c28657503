#include <cerrno>
#include <cstdio>
#include <iostream>

#include <windows.h>

#include "base/host_error.h"
#include "platform/standard_output.h"

namespace ploverdane_cli {

namespace {

// The reader's end is closed: the C runtime keeps Windows' own error of the
// failed write in _doserrno (its errno for ERROR_NO_DATA is EINVAL).
// A write of nothing tells the same where the last failed write came
// before the last flush.
bool readerHasGone()
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (GetFileType(output) != FILE_TYPE_PIPE) return false;
    const auto closed = [](unsigned long error) { return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE; };
    if (closed(_doserrno)) return true;
    DWORD written = 0;
    return !WriteFile(output, "", 0, &written, nullptr) && closed(GetLastError());
}

} // namespace

// The C runtime's stdout carries std::cout here, and keeps its error flag.
void watchStandardOutput() {}

Outcome closeStandardOutput(BrokenPipe brokenPipe)
{
    errno = 0;
    _doserrno = 0;
    std::cout.flush();
    const bool failed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout);
    if (!failed) return Outcome::done();
    if (brokenPipe == BrokenPipe::ENDS_SILENTLY && readerHasGone()) return Outcome::done();
    return Outcome::failed(errno != 0 ? systemErrorText(errno) : std::string("the output could not be written"));
}

} // namespace ploverdane_cli
