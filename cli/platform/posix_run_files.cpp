#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <signal.h>
#include <unistd.h>

#include "platform/run_files.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {

// Asked once: every temporary name carries it.
unsigned long currentProcessId()
{
    static const unsigned long id = static_cast<unsigned long>(::getpid());
    return id;
}

bool processIsGone(unsigned long id) { return ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH; }

std::string machineName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

// Field 22 of /proc/PID/stat, counted after the command's closing
// parenthesis (the command itself may hold spaces and parentheses).
std::optional<uint64_t> processStartTime(unsigned long id)
{
    std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    const size_t command = line.rfind(')');
    if (command == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(command + 1));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        if (!(fields >> field)) return std::nullopt;
    const uint64_t start = std::strtoull(field.c_str(), nullptr, 10);
    if (start == 0) return std::nullopt;
    return start;
}

void removeFileQuietly(const fs::path& path) { ::unlink(path.c_str()); }

} // namespace ploverdane_cli
