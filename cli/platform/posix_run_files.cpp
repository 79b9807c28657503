#include "platform/run_files.h"

#include <cerrno>

#include <signal.h>
#include <unistd.h>

#include "base/host_error.h"
#include "ploverdane.h"
#include "platform/posix_removed_on_stop.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {

// Asked once: the program never forks, and every temporary name carries it.
unsigned long currentProcessId()
{
    static const unsigned long id = static_cast<unsigned long>(::getpid());
    return id;
}

bool processIsGone(unsigned long id) { return ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH; }

std::optional<CreationFailure> createUniqueFile(const fs::path& folder, const std::string& prefix, fs::path& created)
{
    std::string pattern = (folder / (prefix + "XXXXXX")).string();
    // mkstemp opens with O_CREAT | O_EXCL and mode 0600.
    const int fd = createRemovedOnStop(pattern);
    if (fd < 0) {
        const int error = errno;
        // The library's own mapping: one code means one thing in the error line.
        return CreationFailure{systemErrorText(error), PloverdaneErrorCodeFromErrno(error)};
    }
    ::close(fd);
    created = pattern;
    return std::nullopt;
}

void removeFileQuietly(const fs::path& path) { ::unlink(path.c_str()); }

} // namespace ploverdane_cli
