#include "platform/commit_folder.h"

#include <windows.h>

#include "base/host_error.h"
#include "platform/stop_signals.h"
#include "platform/windows_commit_files.h"
#include "platform/windows_long_path.h"
#include "platform/windows_text.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

Failure lastFailure() { return lastWindowsErrorText(); }

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle()
    {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

} // namespace

struct CommitFolder::Held {};

CommitFolder::CommitFolder(const fs::path& folder) : path_(folder), held_(std::make_unique<Held>()) {}

CommitFolder::~CommitFolder() = default;

// FILE_FLAG_OPEN_REPARSE_POINT: a link in the file's place is opened as
// itself, and refused.
Failure CommitFolder::readFile(const std::string& name, std::vector<uint8_t>& content)
{
    const Handle file(CreateFileW(extendedPath(pathOf(name)).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return lastFailure();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) return lastFailure();
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
        return Failure("it is not a regular file");
    content.resize((uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    size_t done = 0;
    while (done < content.size()) {
        DWORD got = 0;
        const DWORD part = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1u << 30));
        if (!ReadFile(file.get(), content.data() + done, part, &got, nullptr)) return lastFailure();
        if (got == 0) return Failure("the file became shorter while it was read");
        done += got;
    }
    return std::nullopt;
}

// CREATE_NEW fails where any file of that name exists: the file is ours
// alone, and no one else has it open.
Failure CommitFolder::createFile(const std::string& name, const std::vector<uint8_t>& content)
{
    const fs::path path = pathOf(name);
    HANDLE created = INVALID_HANDLE_VALUE;
    {
        const StopSignalsHeld held;
        created = CreateFileW(extendedPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE) return lastFailure();
        removeOnStop(path);
    }
    Failure failure;
    {
        const Handle file(created);
        size_t done = 0;
        while (done < content.size() && !failure) {
            DWORD written = 0;
            const DWORD part = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1u << 30));
            if (!WriteFile(file.get(), content.data() + done, part, &written, nullptr) || written == 0)
                failure = lastFailure();
            done += written;
        }
    }
    if (failure) {
        DeleteFileW(extendedPath(path).c_str());
        forgetOnStop(path);
    }
    return failure;
}

Failure CommitFolder::takeOverPermissions(const std::string& created, const std::string& original)
{
    return ploverdane_cli::takeOverPermissions(pathOf(created), pathOf(original));
}

Failure CommitFolder::syncFile(const std::string& name) { return ploverdane_cli::syncFile(pathOf(name)); }

Failure CommitFolder::sync() { return syncFolder(path_); }

bool CommitFolder::isSameFile(const std::string& a, const std::string& b) const
{
    return ploverdane_cli::isSameFile(pathOf(a), pathOf(b));
}

bool CommitFolder::nameExists(const std::string& name) const { return ploverdane_cli::nameExists(pathOf(name)); }

bool CommitFolder::holdsWhatIsThere(const std::string&) const { return true; }

LinkResult CommitFolder::linkName(const std::string& file, const std::string& name, std::string& failure)
{
    return ploverdane_cli::linkName(pathOf(file), pathOf(name), failure);
}

Failure CommitFolder::replaceName(const std::string& from, const std::string& to, const std::string& oldAlsoAt)
{
    const Failure failure =
        ploverdane_cli::replaceName(pathOf(from), pathOf(to), oldAlsoAt.empty() ? fs::path() : pathOf(oldAlsoAt));
    if (!failure) forgetOnStop(pathOf(from));
    return failure;
}

Failure CommitFolder::removeName(const std::string& name)
{
    const Failure failure = ploverdane_cli::removeName(pathOf(name));
    if (!failure) forgetOnStop(pathOf(name));
    return failure;
}

} // namespace ploverdane_cli
