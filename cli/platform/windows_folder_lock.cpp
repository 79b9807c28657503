// Two named mutexes per folder, named after the folder's volume serial
// number and file ID, so that every spelling of the path (drive letter,
// UNC name, short name, case) finds the same ones: "fix" is held by a fix
// alone, "folder" by whoever reads or changes the folder. Windows releases
// the mutexes of a process that ends in any way (a later owner sees them
// abandoned, and owns them), and nothing is written into the folder.
#include <cstdio>
#include <iostream>
#include <vector>

#include <windows.h>

#include "base/host_error.h"
#include "platform/folder_lock.h"
#include "platform/separators.h"
#include "platform/windows_file_id.h"
#include "platform/windows_text.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

// A check reads a few IFO files and measures the VOB files: it is over in
// moments, so a fix that finds one waits this long at most.
constexpr DWORD FIX_WAITS_FOR_CHECKS_MS = 10000;
constexpr DWORD CHECK_SAYS_IT_WAITS_AFTER_MS = 1000;

std::wstring mutexName(const char* role, const FileId& id)
{
    wchar_t name[96];
    std::swprintf(name, sizeof name / sizeof name[0], L"Local\\ploverdane-%hs-%016llx-%016llx", role,
                  static_cast<unsigned long long>(id.volume), static_cast<unsigned long long>(id.file));
    return name;
}

HANDLE openMutex(const char* role, const FileId& id, const fs::path& folder)
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName(role, id).c_str());
    if (mutex == nullptr) throw HostError("cannot make the folder's lock: " + lastWindowsErrorText(), folder);
    return mutex;
}

// Whether the mutex is ours within timeout: an abandoned one is.
bool own(HANDLE mutex, DWORD timeout)
{
    const DWORD result = WaitForSingleObject(mutex, timeout);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

} // namespace

struct FolderLock::Handles {
    HANDLE fix = nullptr;    // owned when not null
    HANDLE folder = nullptr; // owned when not null
    std::vector<HANDLE> open;

    ~Handles()
    {
        if (folder != nullptr) ReleaseMutex(folder);
        if (fix != nullptr) ReleaseMutex(fix);
        for (HANDLE handle : open) CloseHandle(handle);
    }
};

FolderLock::~FolderLock() = default;

// The handle held keeps the path leading to the folder.
FolderLock::FolderLock(const HeldFolder& held, Use use, bool quiet) : handles_(std::make_unique<Handles>())
{
    const fs::path& folder = held.path();
    const char* command = use == Use::FIX ? "fix" : "check";
    const std::optional<FileId> id = fileIdOf(folder);
    if (!id) {
        std::cerr << "ploverdane " << command << ": " << shownPath(folder)
                  << ": the folder has no file ID to lock it by (" << lastWindowsErrorText()
                  << "); going on without a lock, so a second fix at the same time would not be noticed\n";
        return;
    }
    // The mutexes are named by what the path leads to: it must be the folder held.
    if (!held.isAt(folder))
        throw HostError("the folder was replaced while it was being opened; nothing was changed", folder);
    HANDLE folderMutex = openMutex("folder", *id, folder);
    handles_->open.push_back(folderMutex);
    if (use == Use::FIX) {
        HANDLE fixMutex = openMutex("fix", *id, folder);
        handles_->open.push_back(fixMutex);
        if (!own(fixMutex, 0)) throw HostError("another ploverdane fix is working on this folder", folder);
        handles_->fix = fixMutex;
        if (!own(folderMutex, 0)) {
            if (!quiet) std::cerr << "ploverdane fix: waiting for a ploverdane check that is reading this folder\n";
            if (!own(folderMutex, FIX_WAITS_FOR_CHECKS_MS))
                throw HostError("a ploverdane check is still reading this folder; nothing was changed", folder);
        }
    } else if (!own(folderMutex, CHECK_SAYS_IT_WAITS_AFTER_MS)) {
        if (!quiet) std::cerr << "ploverdane check: waiting for a ploverdane fix that is working on this folder\n";
        own(folderMutex, INFINITE);
    }
    handles_->folder = folderMutex;
    held_ = true;
}

} // namespace ploverdane_cli
