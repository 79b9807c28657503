/*
 * Points PLOVERDANE_LOG at a report file for as long as a LibraryLog lives, and reads that file
 * back on request. The environment belongs to the whole process, so objects that overlap must end
 * in reverse order, or a stale value is restored.
 */
#include "library_log.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "host_error.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

constexpr const char* LOG_VARIABLE = "PLOVERDANE_LOG";

fs::path makePrivateLog()
{
    std::error_code error;
    fs::path dir = fs::temp_directory_path(error);
    if (error) dir = "/tmp";
    // mkstemp writes the chosen name over the X's in place, so pattern holds the real path
    // afterwards.
    std::string pattern = (dir / "ploverdane-log-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw HostError("cannot create a file for the library's report: " + systemErrorText(errno), dir);
    ::close(fd);
    return pattern;
}

// The library drops a report it cannot write without a word; say so first.
fs::path checkedUserLog(const fs::path& path)
{
    // Append mode creates a missing file but keeps what an existing one holds.
    std::ofstream probe(path, std::ios::app);
    if (!probe) throw HostError("cannot write the report file: " + systemErrorText(errno), path);
    return path;
}

} // namespace

LibraryLog::LibraryLog(const std::optional<fs::path>& keepAt)
    : path_(keepAt ? checkedUserLog(*keepAt) : makePrivateLog()), isPrivate_(!keepAt)
{
    // Copied before setenv replaces it; previous_ stays without a value when the variable was not
    // set, and the destructor then unsets it.
    if (const char* value = std::getenv(LOG_VARIABLE)) previous_ = value;
    ::setenv(LOG_VARIABLE, path_.c_str(), 1);
}

LibraryLog::~LibraryLog()
{
    if (previous_)
        ::setenv(LOG_VARIABLE, previous_->c_str(), 1);
    else
        ::unsetenv(LOG_VARIABLE);
    std::error_code error;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    if (isPrivate_) fs::remove(path_, error);
}

std::string LibraryLog::text() const
{
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace ploverdane_cli
