/*
 * Adds to a failed run's message what the set's own files can tell: the sizes of the files the
 * status record points to. Both libraryFailureDetail and emptyFileBehind test the failure code
 * first, then reach the files through domainOf or, for a bad size, through the file name in the
 * record. Sizes come from the caller's FileSizes function, and when a part is missing the result
 * is empty text or no error, not a guess.
 */
#include "screen/library_failure_detail.h"

#include <cstring>
#include <optional>

#include "base/screen_numbers.h"
#include "platform/folder_entries.h"
#include "platform/library_names.h"

namespace ploverdane_cli {
namespace {

constexpr uint64_t SECTOR_BYTES = 2048;

// A field of the record counts only when its flag is set, so the flags are tested along with
// domain and vtsNumber. Title sets number from 1: vtsNumber 2 gives titleSets[1], while 0 or a
// number past the end gives null.
const DomainFiles* domainOf(const LastErrorInfo& info, const VideoTsFolder& folder)
{
    if (!(info.flags & DOMAIN_VALID)) return nullptr;
    if (info.domain == DOMAIN_VMG) return &folder.vmg;
    if (info.domain != DOMAIN_VTS || !(info.flags & VTS_VALID)) return nullptr;
    if (info.vtsNumber == 0 || info.vtsNumber > folder.titleSets.size()) return nullptr;
    return &folder.titleSets[info.vtsNumber - 1];
}

std::optional<std::string> sizeText(const FileSizes& sizeOf, const std::optional<std::string>& name)
{
    if (!name) return std::nullopt;
    const std::optional<uint64_t> size = sizeOf(*name);
    if (!size) return std::nullopt;
    const uint64_t bytes = *size;
    std::string text = screenNumber(bytes) + " bytes";
    if (bytes % SECTOR_BYTES == 0) text += " (" + sectorCount(bytes / SECTOR_BYTES) + ")";
    return text;
}

// The largest file the library takes: 1 GiB less one sector.
constexpr uint64_t LARGEST_FILE = (uint64_t{1} << 30) - SECTOR_BYTES;

std::string whatIsWrong(uint64_t bytes)
{
    // Zero has to be tested first, because 0 % 2048 is 0 as well. Exactly 1 GiB is a whole number
    // of sectors but 2048 bytes over LARGEST_FILE, so it gets the third answer.
    if (bytes == 0) return "an empty file";
    if (bytes % SECTOR_BYTES != 0) return "not a whole number of 2048-byte sectors";
    if (bytes > LARGEST_FILE) return "above the largest file a set may hold (1 GiB - 2048 bytes)";
    return "a size the library refused";
}

// The file the record names, as the command measures it.
std::string badSize(const LastErrorInfo& info, const FileSizes& sizeOf)
{
    if (!(info.flags & FILENAME_VALID)) return {};
    // The record may cut a long name; then the file is not found, and no size is said.
    const std::string named(info.fileName, strnlen(info.fileName, sizeof info.fileName));
    const std::string name = pathFromLibraryName(named.c_str()).filename().u8string();
    const std::optional<uint64_t> size = sizeOf(name);
    if (!size) return {};
    const uint64_t bytes = *size;
    return name + " is " + screenNumber(bytes) + (bytes == 1 ? " byte, " : " bytes, ") + whatIsWrong(bytes);
}

} // namespace

FileSizes sizesIn(const VideoTsFolder& folder)
{
    // The returned function keeps a reference, so folder must outlive it.
    return [&folder](const std::string& name) { return fileSizeOf(folder.accessPathOf(name)); };
}

std::string libraryFailureDetail(int32_t code, const LastErrorInfo& info, const VideoTsFolder& folder,
                                 const FileSizes& sizeOf)
{
    if (code == ERR_BAD_FILE_SIZE) return badSize(info, sizeOf);
    if (code != ERR_BUP_SIZE_MISMATCH) return {};
    const DomainFiles* domain = domainOf(info, folder);
    if (domain == nullptr) return {};
    const auto ifo = sizeText(sizeOf, domain->ifo), bup = sizeText(sizeOf, domain->bup);
    if (!ifo || !bup) return {};
    return *domain->ifo + " is " + *ifo + ", " + *domain->bup + " " + *bup;
}

std::optional<HostError> emptyFileBehind(int32_t code, const LastErrorInfo& info, const VideoTsFolder& folder,
                                         const FileSizes& sizeOf)
{
    if (code != ERR_FILE_SYSTEM) return std::nullopt;
    const DomainFiles* domain = domainOf(info, folder);
    if (domain == nullptr) return std::nullopt;
    for (const std::optional<std::string>& name : {domain->ifo, domain->bup}) {
        // A file that cannot be measured gives no value, which never equals 0, so it is not called
        // empty. When both are empty, the IFO is the one named.
        if (name && sizeOf(*name) == uint64_t{0}) return HostError(*name + " is empty (0 bytes)", folder.dir);
    }
    return std::nullopt;
}

std::string joinedDetail(const std::string& detail, const std::string& more)
{
    if (detail.empty()) return more;
    if (more.empty()) return detail;
    return detail + "; " + more;
}

} // namespace ploverdane_cli
