#include "run/temp_file_storage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/host_error.h"
#include "platform/folder_entries.h"
#include "platform/library_names.h"
#include "platform/run_files.h"
#include "platform/stop_signals.h"
#include "platform/separators.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

const std::string COPY_PREFIX = ".ploverdane-";

std::string ownPrefix() { return COPY_PREFIX + std::to_string(currentProcessId()) + "-"; }

// The process id in ".ploverdane-<pid>-XXXXXX", or 0 for any other name.
unsigned long ownerOf(const std::string& name)
{
    if (name.compare(0, COPY_PREFIX.size(), COPY_PREFIX) != 0) return 0;
    const char* digits = name.c_str() + COPY_PREFIX.size();
    char* end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    if (end == digits || *end != '-' || pid <= 0) return 0;
    return static_cast<unsigned long>(pid);
}

} // namespace

fs::path createExclusiveFile(const fs::path& folder)
{
    fs::path created;
    if (const auto failure = createUniqueFile(folder, ownPrefix(), created))
        throw HostError("cannot create a temporary file: " + failure->text, folder);
    return created;
}

fs::path runPrivateName(const fs::path& folder, const std::string& tag) { return folder / (ownPrefix() + tag); }

void removeStaleCopies(const fs::path& folder, bool folderLocked)
{
    for (const FolderEntry& entry : listFolder(folder)) {
        const unsigned long owner = ownerOf(entry.name);
        if (owner == 0 || owner == currentProcessId() || (!folderLocked && !processIsGone(owner))) continue;
        if (entry.regularFile || entry.link) removeFileQuietly(folder / fs::u8path(entry.name));
    }
}

// The copies are made under the folder's name as the library spells it, so
// that the names it hands back are the names made here.
TempFileStorage::TempFileStorage(const fs::path& folder)
    : folder_(pathFromLibraryName(libraryFileName(folder).c_str()))
{
}

TempFileStorage::~TempFileStorage()
{
    for (const fs::path& copy : copies_) {
        removeFileQuietly(copy);
        forgetOnStop(copy);
    }
}

// The library asks twice, first for the size of the name, then for the name;
// the file is created at the first call so that both answers agree.
int32_t TempFileStorage::MakeTempFileName(char* buffer, int32_t bufferSize, int32_t)
{
    if (buffer == nullptr) {
        fs::path copy;
        if (const auto failure = createUniqueFile(folder_, ownPrefix(), copy)) {
            failure_ = "cannot create a temporary file in " + shownPath(folder_) + ": " + failure->text;
            return failure->code;
        }
        copies_.push_back(copy);
        ++namesGiven_;
        pending_ = libraryFileName(copy);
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
