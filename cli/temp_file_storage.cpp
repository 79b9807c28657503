#include "temp_file_storage.h"

#include <algorithm>
#include <cerrno>
#include <signal.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <sys/types.h>
#include <unistd.h>

#include "host_error.h"
#include "stop_signals.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

const std::string COPY_PREFIX = ".ploverdane-";

// The pid in ".ploverdane-<pid>-XXXXXX", or 0 for any other name.
pid_t ownerOf(const std::string& name)
{
    if (name.compare(0, COPY_PREFIX.size(), COPY_PREFIX) != 0) return 0;
    const char* digits = name.c_str() + COPY_PREFIX.size();
    char* end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    if (end == digits || *end != '-' || pid <= 0) return 0;
    return static_cast<pid_t>(pid);
}

bool processIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// 0 with the new file's path in created, or the errno of the failure.
int tryCreateExclusiveFile(const fs::path& folder, fs::path& created)
{
    std::string pattern = (folder / (COPY_PREFIX + std::to_string(::getpid()) + "-XXXXXX")).string();
    // mkstemp opens with O_CREAT | O_EXCL and mode 0600.
    const int fd = createRemovedOnStop(pattern);
    if (fd < 0) return errno;
    ::close(fd);
    created = pattern;
    return 0;
}

} // namespace

fs::path createExclusiveFile(const fs::path& folder)
{
    fs::path created;
    if (const int error = tryCreateExclusiveFile(folder, created))
        throw HostError("cannot create a temporary file: " + systemErrorText(error), folder);
    return created;
}

fs::path runPrivateName(const fs::path& folder, const std::string& tag)
{
    return folder / (COPY_PREFIX + std::to_string(::getpid()) + "-" + tag);
}

void removeStaleCopies(const fs::path& folder, bool folderLocked)
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const pid_t owner = ownerOf(entry.path().filename().string());
        if (owner == 0 || owner == ::getpid() || (!folderLocked && !processIsGone(owner))) continue;
        if (entry.is_regular_file(error) || entry.is_symlink(error)) ::unlink(entry.path().c_str());
    }
}

TempFileStorage::TempFileStorage(fs::path folder) : folder_(std::move(folder)) {}

TempFileStorage::~TempFileStorage()
{
    for (const fs::path& copy : copies_) {
        ::unlink(copy.c_str());
        forgetOnStop(copy);
    }
}

// The library asks twice, first for the size of the name, then for the name;
// the file is created at the first call so that both answers agree.
int32_t TempFileStorage::MakeTempFileName(char* buffer, int32_t bufferSize, int32_t)
{
    if (buffer == nullptr) {
        fs::path copy;
        if (const int error = tryCreateExclusiveFile(folder_, copy)) {
            failure_ = "cannot create a temporary file in " + folder_.string() + ": " + systemErrorText(error);
            // The library's own mapping: one code means one thing in the error line.
            return PloverdaneErrorCodeFromErrno(error);
        }
        copies_.push_back(copy);
        ++namesGiven_;
        pending_ = copy.string();
        return static_cast<int32_t>(pending_.size() + 1);
    }
    if (pending_.empty() || bufferSize < static_cast<int32_t>(pending_.size() + 1)) return ERR_INTERNAL;
    std::memcpy(buffer, pending_.c_str(), pending_.size() + 1);
    pending_.clear();
    return 0;
}

// Temporary-file mode only.
int32_t TempFileStorage::AllocBuffer(void**, int32_t) { return ERR_INTERNAL; }
int32_t TempFileStorage::FreeBuffer(void*) { return ERR_INTERNAL; }

void TempFileStorage::release(const fs::path& copy)
{
    forgetOnStop(copy);
    copies_.erase(std::remove(copies_.begin(), copies_.end(), copy), copies_.end());
}

} // namespace ploverdane_cli
