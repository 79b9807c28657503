/*
 * Reads the title set count and the title set of each title straight from the Video Manager IFO,
 * touching only the start of the file and the title search pointer table. readTitleSetListing
 * checks size and identifier first, then takes the count and follows the table's sector number to
 * the entries. Two kinds of failure stay apart: an unusable file gives no listing at all, while an
 * unreadable table still gives one, whose titleSetOfTitle is none.
 */
#include "folder/title_set_listing.h"

#include <algorithm>
#include <cstring>

#include "platform/read_only_file.h"

namespace ploverdane_cli {
namespace {

constexpr uint64_t SECTOR_BYTES = 2048;
constexpr char VMG_ID[] = "DVDVIDEO-VMG";
constexpr size_t VMG_ID_BYTES = sizeof VMG_ID - 1;
// VMGI_MAT up to and including TT_SRPT_SA.
constexpr size_t VTS_NS_OFFSET = 62;
constexpr size_t TT_SRPT_SA_OFFSET = 196;
constexpr size_t MAT_BYTES = TT_SRPT_SA_OFFSET + 4;
// TT_SRPT: TT_Ns, reserved, end address; then 12 bytes per title with its
// title set number at byte 6.
constexpr uint64_t TT_SRPT_HEADER_BYTES = 8;
constexpr uint64_t TT_SRP_BYTES = 12;
constexpr size_t TT_SRP_VTSN_OFFSET = 6;

// The caller must make sure that at + width lies within bytes, as nothing is checked here; the
// bytes 01 02 give 258.
uint32_t bigEndian(const std::vector<uint8_t>& bytes, size_t at, size_t width)
{
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i) value = (value << 8) | bytes[at + i];
    return value;
}

// Exactly length bytes at offset, or none.
std::optional<std::vector<uint8_t>> readAt(ReadOnlyFile& file, uint64_t offset, size_t length)
{
    std::vector<uint8_t> bytes(length);
    size_t filled = 0;
    // A read may return fewer bytes than asked for, so the next goes on where it stopped; zero
    // bytes here means the file ended early.
    while (filled < length) {
        const std::optional<size_t> got = file.readAt(offset + filled, bytes.data() + filled, length - filled);
        if (!got || *got == 0) return std::nullopt;
        filled += *got;
    }
    return bytes;
}

std::optional<std::vector<uint8_t>> titleSetsOfTitles(ReadOnlyFile& file, uint64_t fileSize, uint32_t tableSector)
{
    // SECTOR_BYTES makes the product 64 bits wide, so even the largest sector number cannot wrap
    // round and pass the size test below.
    const uint64_t table = tableSector * SECTOR_BYTES;
    if (tableSector == 0 || table + TT_SRPT_HEADER_BYTES > fileSize) return std::nullopt;
    const auto header = readAt(file, table, TT_SRPT_HEADER_BYTES);
    if (!header) return std::nullopt;
    // A count the file is too short for is cut to the entries it holds.
    const uint64_t fitting = (fileSize - table - TT_SRPT_HEADER_BYTES) / TT_SRP_BYTES;
    // With the table at 2048 in a file of 4096 bytes, 2040 bytes follow the header and 170 whole
    // entries fit, so a count of 500 becomes 170.
    const uint64_t titles = std::min<uint64_t>(bigEndian(*header, 0, 2), fitting);
    const auto entries = readAt(file, table + TT_SRPT_HEADER_BYTES, static_cast<size_t>(titles * TT_SRP_BYTES));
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
    for (size_t i = 0; i < titleSetOfTitle->size(); ++i)
        if ((*titleSetOfTitle)[i] == titleSet) titles.push_back(static_cast<unsigned>(i + 1));
    return titles;
}

std::optional<TitleSetListing> readTitleSetListing(const std::filesystem::path& vmgIfo)
{
    // Not blocked by a FIFO put in its place since the folder was read.
    ReadOnlyFile file(vmgIfo);
    if (!file) return std::nullopt;
    const std::optional<uint64_t> size = file.regularFileSize();
    if (!size) return std::nullopt;
    const uint64_t fileSize = *size;
    if (fileSize < MAT_BYTES) return std::nullopt;
    const auto mat = readAt(file, 0, MAT_BYTES);
    if (!mat || std::memcmp(mat->data(), VMG_ID, VMG_ID_BYTES) != 0) return std::nullopt;
    TitleSetListing listing;
    listing.titleSetCount = bigEndian(*mat, VTS_NS_OFFSET, 2) & 0xFF;
    listing.titleSetOfTitle = titleSetsOfTitles(file, fileSize, bigEndian(*mat, TT_SRPT_SA_OFFSET, 4));
    return listing;
}

std::optional<std::vector<uint8_t>> titleSetsOfTitles(const VideoTsFolder& folder)
{
    if (!folder.vmg.ifo) return std::nullopt;
    // The folder must come from scanVideoTsFolder: accessPathOf goes through held, which
    // videoTsFolderOf alone leaves null.
    const std::optional<TitleSetListing> listing = readTitleSetListing(folder.accessPathOf(*folder.vmg.ifo));
    if (!listing) return std::nullopt;
    return listing->titleSetOfTitle;
}

} // namespace ploverdane_cli
