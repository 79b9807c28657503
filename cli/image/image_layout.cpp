/*
 * Brings the two views of a DVD image together, UDF and the ISO 9660 directory, into one
 * ImageLayout. The constructor reads the ISO 9660 volume before it starts the UDF reading;
 * iso9660Places() can be asked while that goes on, and finish() collects the UDF answer. Where UDF
 * answers, its places count, and the ISO 9660 directory only adds empty files and yields findings.
 * Disagreements are kept as findings, while a volume or file past the image's end, or a layout
 * without files, throws HostError.
 */
#include "image/image_layout.h"

#include <optional>
#include <utility>

#include "base/host_error.h"
#include "base/screen_numbers.h"
#include "image/iso9660_files.h"
#include "image/udf_files.h"

namespace ploverdane_cli {
namespace {

// Leaves sector and found unset; only the finding of two different start sectors fills them in.
PlayerFinding disagreement(PlayerFindingKind kind, const std::string& name, std::string text)
{
    PlayerFinding finding{kind, std::move(text)};
    finding.file = name;
    return finding;
}

// Two sizes as the screen gives them, in bytes where the rounded sizes
// would read the same.
std::pair<std::string, std::string> sizesApart(uint64_t one, uint64_t other)
{
    if (screenSize(one) != screenSize(other)) return {screenSize(one), screenSize(other)};
    return {screenNumber(one) + " bytes", screenNumber(other) + " bytes"};
}

// Gives at most one finding for each name: a missing name, a file in pieces and a different start
// each end the checks of that file, so sizes are compared only when both starts agree.
void compareWithIso9660(const ImageFiles& udf, const Iso9660Files& iso, std::vector<PlayerFinding>& findings)
{
    const auto kind = PlayerFindingKind::FILE_SYSTEMS_DISAGREE;
    for (const auto& [name, file] : udf) {
        const auto entry = iso.find(name);
        if (entry == iso.end()) {
            findings.push_back(disagreement(kind, name, "the ISO 9660 directory has no " + name + ", which UDF holds"));
            continue;
        }
        const std::vector<Iso9660Extent>& extents = entry->second;
        if (extents.size() > 1) {
            findings.push_back(disagreement(PlayerFindingKind::SPLIT_FILE, name,
                                            "the ISO 9660 directory holds " + name + " in " +
                                                std::to_string(extents.size()) + " pieces"));
            continue;
        }
        if (extents[0].sector != file.sector) {
            PlayerFinding finding = disagreement(kind, name,
                                                 "the ISO 9660 directory puts " + name + " at image sector " +
                                                     screenNumber(extents[0].sector) +
                                                     "; UDF puts it at image sector " + screenNumber(file.sector));
            // sector is where UDF puts the file, found is what the ISO 9660 directory says;
            // swapping them would turn the finding around.
            finding.sector = file.sector;
            finding.found = extents[0].sector;
            findings.push_back(finding);
        } else if (extents[0].bytes != file.bytes) {
            const auto [isoSize, udfSize] = sizesApart(extents[0].bytes, file.bytes);
            findings.push_back(disagreement(
                kind, name, "the ISO 9660 directory gives " + name + " " + isoSize + "; UDF gives it " + udfSize));
        }
    }
    // The second pass looks for names UDF lacks. The directory may also hold files no player looks
    // up, so those are passed over.
    for (const auto& [name, extents] : iso)
        if (udf.count(name) == 0 && isPlayerFileName(name))
            findings.push_back(disagreement(kind, name, "UDF has no " + name + ", which the ISO 9660 directory holds"));
}

// Without UDF, the places the ISO 9660 directory gives; a file in pieces
// counts from its first.
ImageFiles filesOfIso9660(const Iso9660Files& iso)
{
    ImageFiles files;
    for (const auto& [name, extents] : iso) {
        if (!isPlayerFileName(name)) continue;
        // Extents of 4096 bytes at sector 300 and 2048 bytes at sector 900 give a file at sector
        // 300 with 6144 bytes. The sum is 64-bit, since several 32-bit extents together can exceed
        // 4 GiB.
        ImageFile file{extents[0].sector, 0};
        for (const Iso9660Extent& extent : extents) file.bytes += extent.bytes;
        files[name] = file;
    }
    return files;
}

// end is a count of sectors, one past the last sector needed, so that it compares directly with
// the image's own count.
HostError cutShort(const DiscImage& image, const std::string& what, uint64_t end)
{
    return HostError("the image is cut short: " + what + " " + sectorCount(end) + ", and the image holds " +
                         sectorCount(image.sectorCount()),
                     image.path());
}

// A file that starts inside the image and ends past it was cut with the
// image (a volume larger than the image is said before). One that starts
// past the end has a wrong entry: the image may well be whole.
void refuseFilesPastTheEnd(const DiscImage& image, const ImageLayout& layout)
{
    for (const auto& [name, file] : layout.files) {
        const uint64_t end = file.sector + file.sectors();
        if (end <= image.sectorCount()) continue;
        // In an image of 1000 sectors, a file from 990 to 1010 was cut short, while one that
        // starts at 1200 has a damaged entry. The second message names the file system that
        // layout.files came from.
        if (file.sector < image.sectorCount()) throw cutShort(image, name + " would end after", end);
        throw HostError(std::string(layout.udf ? "the image's UDF file system is damaged: its entry of "
                                               : "the image's ISO 9660 directory is damaged: its entry of ") +
                            name + " would end after " + sectorCount(end) + ", and the image holds " +
                            sectorCount(image.sectorCount()),
                        image.path());
    }
}

// libdvdread finds no empty file (it has no sector): a player name that the
// ISO 9660 directory holds with no bytes is the set's empty file, not a
// missing one.
void addEmptyFiles(const Iso9660Files& iso, ImageFiles& files)
{
    for (const auto& [name, extents] : iso) {
        // The test for no extents comes first because extents[0] is read below. A name that UDF
        // already gave keeps its UDF place.
        if (extents.empty() || files.count(name) != 0 || !isPlayerFileName(name)) continue;
        uint64_t bytes = 0;
        for (const Iso9660Extent& extent : extents) bytes += extent.bytes;
        // Only a total of zero counts as empty. A name with bytes stays out of files, so that
        // compareWithIso9660 reports it as missing from UDF.
        if (bytes == 0) files[name] = ImageFile{extents[0].sector, 0};
    }
}

// A volume larger than the image is said before libdvdread reads anything.
std::optional<Iso9660Volume> volumeWithin(DiscImage& image)
{
    // No volume at all is no error here, as UDF may still hold the set. An image larger than its
    // volume passes too.
    std::optional<Iso9660Volume> volume = readIso9660Volume(image);
    if (volume && volume->sectors > image.sectorCount())
        throw cutShort(image, "its file system spans", volume->sectors);
    return volume;
}

} // namespace

// Members are initialized in the order the class declares them: volume_ must stay before udf_, or
// the UDF reading would start before the volume's size is checked.
ImageLayoutReading::ImageLayoutReading(DiscImage& image, std::chrono::milliseconds udfDeadline)
    : image_(image), volume_(volumeWithin(image)), udf_(image.path(), udfDeadline)
{
}

// Does not wait for UDF, and the places are not yet checked against the image's end. No value
// means no VIDEO_TS folder; an empty map means a folder without player files.
std::optional<ImageFiles> ImageLayoutReading::iso9660Places() const
{
    if (!volume_ || !volume_->videoTs) return std::nullopt;
    return filesOfIso9660(*volume_->videoTs);
}

ImageLayout ImageLayoutReading::finish()
{
    ImageLayout layout;
    // Blocks until the UDF reading answers; no value means that the image has no UDF file system.
    std::optional<UdfFiles> udf = udf_.files();
    const std::optional<Iso9660Files> iso = volume_ ? volume_->videoTs : std::nullopt;
    if (udf) {
        layout.udf = true;
        layout.files = std::move(udf->files);
        layout.readerMessages = std::move(udf->messages);
        // Must come before the comparison, which would otherwise report each empty file as missing
        // from UDF.
        if (iso) addEmptyFiles(*iso, layout.files);
        if (iso) compareWithIso9660(layout.files, *iso, layout.findings);
    } else if (iso) {
        layout.files = filesOfIso9660(*iso);
        layout.findings.emplace_back(PlayerFindingKind::NO_UDF,
                                     "the image has no UDF file system; DVD players read UDF");
    }
    if (layout.files.empty())
        throw HostError("not a DVD-Video image: neither a UDF nor an ISO 9660 file system with a VIDEO_TS folder",
                        image_.path());
    // Comes last because it needs the merged files, and layout.udf for the wording.
    refuseFilesPastTheEnd(image_, layout);
    return layout;
}

ImageLayout readImageLayout(DiscImage& image, std::chrono::milliseconds udfDeadline)
{
    return ImageLayoutReading(image, udfDeadline).finish();
}

} // namespace ploverdane_cli
