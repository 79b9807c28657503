/*
 * Reads from a Video Manager IFO how many title sets it records and which title set each title
 * belongs to. readTitleSetListing checks the identifier, takes the count, then follows a sector
 * pointer in the same block to the title table. A failure before that pointer gives no listing at
 * all; a failure in the table leaves only titleSetOfTitle empty, so the count survives.
 */
#include "title_set_listing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "descriptor.h"

namespace ploverdane_cli {
namespace {

constexpr uint64_t SECTOR_BYTES = 2048;
constexpr char VMG_ID[] = "DVDVIDEO-VMG";
constexpr size_t VMG_ID_BYTES = sizeof VMG_ID - 1;
// VMGI_MAT up to and including TT_SRPT_SA.
constexpr size_t VTS_NS_OFFSET = 62;
constexpr size_t TT_SRPT_SA_OFFSET = 196;
// 196 + 4 = 200 bytes: the pointer is the last field used, so one read of this length covers them
// all.
constexpr size_t MAT_BYTES = TT_SRPT_SA_OFFSET + 4;
// TT_SRPT: TT_Ns, reserved, end address; then 12 bytes per title with its
// title set number at byte 6.
constexpr uint64_t TT_SRPT_HEADER_BYTES = 8;
constexpr uint64_t TT_SRP_BYTES = 12;
constexpr size_t TT_SRP_VTSN_OFFSET = 6;

// Does no bounds check: the caller must have read at least at + width bytes. Bytes 01 02 with
// width 2 give 258.
uint32_t bigEndian(const std::vector<uint8_t>& bytes, size_t at, size_t width)
{
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i) value = (value << 8) | bytes[at + i];
    return value;
}

// Exactly length bytes at offset, or none.
std::optional<std::vector<uint8_t>> readAt(int fd, uint64_t offset, size_t length)
{
    std::vector<uint8_t> bytes(length);
    size_t filled = 0;
    while (filled < length) {
        const ssize_t got =
            ::pread(fd, bytes.data() + filled, length - filled, static_cast<off_t>(offset + filled));
        if (got < 0 && errno == EINTR) continue;
        // A result of 0 is the end of the file, so a file that shrank since its size was taken
        // gives none, not a short block.
        if (got <= 0) return std::nullopt;
        filled += static_cast<size_t>(got);
    }
    return bytes;
}

std::optional<std::vector<uint8_t>> titleSetsOfTitles(int fd, uint64_t fileSize, uint32_t tableSector)
{
    // SECTOR_BYTES is 64 bits wide, so even the largest 32-bit sector number does not wrap here.
    const uint64_t table = tableSector * SECTOR_BYTES;
    if (tableSector == 0 || table + TT_SRPT_HEADER_BYTES > fileSize) return std::nullopt;
    const auto header = readAt(fd, table, TT_SRPT_HEADER_BYTES);
    if (!header) return std::nullopt;
    // A count the file is too short for is cut to the entries it holds.
    const uint64_t fitting = (fileSize - table - TT_SRPT_HEADER_BYTES) / TT_SRP_BYTES;
    // With 32 bytes left from the table's start, (32 - 8) / 12 = 2 entries fit, and a recorded
    // count of 5 becomes 2.
    const uint64_t titles = std::min<uint64_t>(bigEndian(*header, 0, 2), fitting);
    const auto entries = readAt(fd, table + TT_SRPT_HEADER_BYTES, static_cast<size_t>(titles * TT_SRP_BYTES));
    if (!entries) return std::nullopt;
    std::vector<uint8_t> titleSets;
    for (uint64_t i = 0; i < titles; ++i) titleSets.push_back((*entries)[i * TT_SRP_BYTES + TT_SRP_VTSN_OFFSET]);
    return titleSets;
}

} // namespace

std::vector<unsigned> TitleSetListing::titlesOf(unsigned titleSet) const
{
    std::vector<unsigned> titles;
    if (!titleSetOfTitle) return titles;
    // Titles count from 1, so index 0 is title 1.
    for (size_t i = 0; i < titleSetOfTitle->size(); ++i)
        if ((*titleSetOfTitle)[i] == titleSet) titles.push_back(static_cast<unsigned>(i + 1));
    return titles;
}

std::optional<TitleSetListing> readTitleSetListing(const std::filesystem::path& vmgIfo)
{
    // Not blocked by a FIFO put in its place since the folder was read.
    const Descriptor fd(vmgIfo, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const auto fileSize = static_cast<uint64_t>(info.st_size);
    if (fileSize < MAT_BYTES) return std::nullopt;
    const auto mat = readAt(fd.get(), 0, MAT_BYTES);
    if (!mat || std::memcmp(mat->data(), VMG_ID, VMG_ID_BYTES) != 0) return std::nullopt;
    TitleSetListing listing;
    // Keeps the low byte of the two: 0x0103 gives 3.
    listing.titleSetCount = bigEndian(*mat, VTS_NS_OFFSET, 2) & 0xFF;
    listing.titleSetOfTitle = titleSetsOfTitles(fd.get(), fileSize, bigEndian(*mat, TT_SRPT_SA_OFFSET, 4));
    return listing;
}

} // namespace ploverdane_cli
