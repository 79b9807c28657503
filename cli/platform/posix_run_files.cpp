#include "platform/run_files.h"

#include <cerrno>

#include <signal.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ploverdane_cli {

// Asked once: every temporary name carries it.
unsigned long currentProcessId()
{
    static const unsigned long id = static_cast<unsigned long>(::getpid());
    return id;
}

bool processIsGone(unsigned long id) { return ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH; }

void removeFileQuietly(const fs::path& path) { ::unlink(path.c_str()); }

} // namespace ploverdane_cli
