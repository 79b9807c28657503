#include "platform/library_log.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "base/host_error.h"
#include "platform/posix_removed_on_stop.h"
#include "platform/stop_signals.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

constexpr const char* LOG_VARIABLE = "PLOVERDANE_LOG";

std::string privateLogPattern()
{
    std::error_code error;
    fs::path dir = fs::temp_directory_path(error);
    if (error) dir = "/tmp";
    return (dir / "ploverdane-log-XXXXXX").string();
}

// Created with O_EXCL and mode 0600, and removed if a signal stops the run.
int createPrivateLog(std::string& path)
{
    const int fd = createRemovedOnStop(path);
    if (fd < 0)
        throw HostError("cannot create a file for the library's report: " + systemErrorText(errno),
                        fs::path(path).parent_path());
    return fd;
}

} // namespace

LibraryLog::LibraryLog() : path_(privateLogPattern()), handle_(createPrivateLog(path_))
{
    if (const char* value = std::getenv(LOG_VARIABLE)) previous_ = value;
    ::setenv(LOG_VARIABLE, path_.c_str(), 1);
}

LibraryLog::~LibraryLog()
{
    if (previous_)
        ::setenv(LOG_VARIABLE, previous_->c_str(), 1);
    else
        ::unsetenv(LOG_VARIABLE);
    ::unlink(path_.c_str());
    forgetOnStop(path_);
    ::close(static_cast<int>(handle_));
}

std::string LibraryLog::text() const
{
    std::string text;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(static_cast<int>(handle_), buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw HostError("cannot read the library's report: " + systemErrorText(errno), path_);
        if (got == 0) return text;
        if (text.size() + static_cast<size_t>(got) > MAX_BYTES)
            throw HostError("the library's report of the run is larger than " + std::to_string(MAX_BYTES >> 20) +
                                " MiB; it was not read",
                            path_);
        text.append(buffer, static_cast<size_t>(got));
        at += got;
    }
}

} // namespace ploverdane_cli
