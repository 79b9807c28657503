/*
 * Gives bounds-checked access to an image through one open file. The constructor measures it once,
 * and sector reads are checked against that size before they become byte reads. Byte reads skip
 * that check and find the end when the file returns no more data.
 */
#include "image/disc_image.h"

#include <string>

#include "base/host_error.h"

namespace ploverdane_cli {

bool isDiscImage(const std::filesystem::path& path)
{
    // With an error code, status reports a failed lookup here instead of throwing, and the answer
    // is then false.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    return !error && (std::filesystem::is_regular_file(status) || std::filesystem::is_block_file(status));
}

DiscImage::DiscImage(const std::filesystem::path& path) : path_(path), file_(path)
{
    if (!file_) throw HostError("cannot open: " + file_.failure(), path);
    const std::optional<uint64_t> size = file_.imageSize();
    if (!size) throw HostError("not a disc image: neither a file nor a disc", path);
    sectors_ = *size / SECTOR_BYTES;
}

SectorBytes DiscImage::read(uint64_t first, uint64_t count)
{
    // Subtracting avoids the overflow that first + count could have: of 100 sectors, first 98 with
    // count 3 is refused because 3 > 2.
    if (first > sectors_ || count > sectors_ - first)
        throw HostError("the image ends before sector " + std::to_string(first + count), path_);
    return readBytes(first * SECTOR_BYTES, count * SECTOR_BYTES);
}

SectorBytes DiscImage::readBytes(uint64_t offset, uint64_t size)
{
    SectorBytes bytes(static_cast<size_t>(size));
    size_t done = 0;
    while (done < bytes.size()) {
        const std::optional<size_t> got = file_.readAt(offset + done, bytes.data() + done, bytes.size() - done);
        if (!got) throw HostError("cannot read: " + file_.failure(), path_);
        if (*got == 0) throw HostError("the image ends before byte " + std::to_string(offset + size), path_);
        done += *got;
    }
    return bytes;
}

} // namespace ploverdane_cli
