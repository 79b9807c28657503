/*
 * Presents a scanned folder to the library as its file set and records the copies that come back.
 * The host builds one group for the Video Manager and one per scanned title set, each made of
 * HostFile objects that the library asks for names. Pointers handed out lead into the host, which
 * must therefore outlive the run and whatever reads domains() after it.
 */
#include "folder/folder_host.h"

#include <cstring>

#include "platform/library_names.h"

namespace ploverdane_cli {

namespace {

std::string libraryNameOf(const std::filesystem::path& folder, const std::string& fileName)
{
    return folder.empty() ? bareLibraryFileName(fileName) : libraryFileName(folder, fileName);
}

} // namespace

// fileName_ is declared before name_ and so is set first; name_ must read the member, since the
// parameter has been moved from by then.
HostFile::HostFile(const std::filesystem::path& folder, std::optional<std::string> fileName)
    : fileName_(std::move(fileName)), name_(fileName_ ? libraryNameOf(folder, *fileName_) : std::string())
{
}

int32_t HostFile::GetName(char* buffer, int32_t bufferSize)
{
    // Zero says that there is no such file. Otherwise a null buffer asks for the size needed,
    // terminator included (13 for a name of 12 characters), and a buffer of at least that size
    // gets the name.
    if (name_.empty()) return 0;
    const auto size = static_cast<int32_t>(name_.size() + 1);
    if (buffer == nullptr) return size;
    if (bufferSize < size) return ERR_INTERNAL;
    std::memcpy(buffer, name_.c_str(), static_cast<size_t>(size));
    return size;
}

void HostFile::NotifyResult(uint32_t) {}

// The library still holds the copy open during this call, so nothing may be
// moved yet: only remember where the copy is.
int32_t HostFile::ReplaceWithFile(const char* tempFileName)
{
    replacementFile_ = pathFromLibraryName(tempFileName);
    return 0;
}

int32_t HostFile::ReplaceWithBuffer(void* buffer)
{
    // Only the pointer is kept, not the content: the storage behind the buffer must still hold it
    // when the caller collects the copy.
    replacementBuffer_ = buffer;
    return 0;
}

HostVmgGroup::HostVmgGroup(const std::filesystem::path& folder, const DomainFiles& files)
    : ifo(folder, files.ifo), bup(folder, files.bup)
{
    if (files.menuVob) menuVob.emplace(folder, files.menuVob);
}

FileSource* HostVmgGroup::GetMenuVob() { return menuVob ? &*menuVob : nullptr; }

HostVtsGroup::HostVtsGroup(const std::filesystem::path& folder, const DomainFiles& files)
    : ifo(folder, files.ifo), bup(folder, files.bup)
{
    if (files.menuVob) menuVob.emplace(folder, files.menuVob);
    titleVobs.reserve(files.titleVobs.size());
    for (const std::string& vob : files.titleVobs) titleVobs.emplace_back(folder, vob);
}

FileSource* HostVtsGroup::GetMenuVob() { return menuVob ? &*menuVob : nullptr; }

FileSource* HostVtsGroup::GetTitleVob(uint32_t index) { return index < titleVobs.size() ? &titleVobs[index] : nullptr; }

// The library opens the files through the folder held, never by the path
// shown, which may lead elsewhere by now.
FolderHost::FolderHost(const VideoTsFolder& folder, uint32_t flags, LibraryNaming naming)
    : FolderHost(folder, flags,
                 naming == LibraryNaming::INSIDE_WORKING_FOLDER ? std::filesystem::path() : folder.held->accessPath())
{
    if (naming == LibraryNaming::INSIDE_WORKING_FOLDER) showBareLibraryNamesUnder(folder.dir);
    else showLibraryNamesUnder(folder.held->accessPath(), folder.dir);
}

FolderHost::FolderHost(const VideoTsFolder& folder, uint32_t flags, const std::filesystem::path& namesUnder)
    : flags_(flags), vmg_(namesUnder, folder.vmg)
{
    // A title set without files gets a group too, so that index 0 stays title set 1 and later sets
    // keep their numbers.
    titleSets_.reserve(folder.titleSets.size());
    for (const DomainFiles& titleSet : folder.titleSets)
        titleSets_.push_back(std::make_unique<HostVtsGroup>(namesUnder, titleSet));
}

VtsFileGroup* FolderHost::GetVtsGroup(uint32_t index)
{
    return index < titleSets_.size() ? titleSets_[index].get() : nullptr;
}

std::vector<DomainInfoFiles> FolderHost::domains() const
{
    std::vector<DomainInfoFiles> domains{{&vmg_.ifo, &vmg_.bup}};
    for (const auto& titleSet : titleSets_) domains.push_back({&titleSet->ifo, &titleSet->bup});
    return domains;
}

bool FolderHost::anyCopyHandedOver() const
{
    // A copy may have come as a buffer or as a file, so both are looked at.
    for (const DomainInfoFiles& domain : domains())
        for (const HostFile* file : {domain.ifo, domain.bup})
            if (file->replacementBuffer() != nullptr || file->replacementFile()) return true;
    return false;
}

} // namespace ploverdane_cli
