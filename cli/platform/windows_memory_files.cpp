#include "base/host_error.h"
#include "platform/library_names.h"
#include "platform/memory_files.h"
#include "platform/windows_private_folder.h"

namespace ploverdane_cli {
namespace {

// The C runtime's fopen opens no file without a folder on Windows: the
// files go into a folder of the run's own in %TEMP%, and failures there
// are said of %TEMP% itself, not of the image nor of the run's own names.
HostError ofTemporaryFolder(const HostError& error, const std::filesystem::path& temporaryFolder)
{
    return HostError(std::string("in the temporary folder (%TEMP%): ") + error.what(), temporaryFolder);
}

} // namespace

struct MemoryFiles::Store {
    PrivateFolder folder;
    unsigned files = 0;
};

const HeldFolder* MemoryFiles::runFolder() const { return nullptr; }

MemoryFiles::MemoryFiles()
{
    try {
        store_ = std::make_unique<Store>();
    } catch (const HostError& e) {
        throw ofTemporaryFolder(e, e.file());
    }
}

MemoryFiles::~MemoryFiles() = default;

std::string MemoryFiles::add(uint64_t size, const std::vector<Part>& parts)
{
    const std::string name = "f" + std::to_string(store_->files++);
    std::vector<PrivateFolder::Part> written;
    for (const Part& part : parts) written.push_back({part.offset, part.bytes, part.size});
    try {
        store_->folder.makeSparseFile(name, size, written);
    } catch (const HostError& e) {
        throw ofTemporaryFolder(e, store_->folder.path().parent_path());
    }
    return libraryFileName(store_->folder.path(), name);
}

// A folder's files have no second name that costs less than the first.
std::string MemoryFiles::addSame(const std::string&, uint64_t size, const std::vector<Part>& parts)
{
    return add(size, parts);
}

} // namespace ploverdane_cli
