/*
 * Runs the library on an image's set as if it were a folder: the names become a folder listing,
 * and the host gets the IFO bytes through navigation_. run() refuses an incomplete set, builds
 * host_, then keeps the library's result; host() is valid only after that.
 */
#include "image/image_library_run.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "folder/complete_set.h"
#include "folder/title_set_listing.h"
#include "platform/folder_entries.h"

namespace ploverdane_cli {
namespace {

// The image's names as a folder's listing: every file a lookup found.
VideoTsFolder setOnImage(const std::filesystem::path& image, const ImageFiles& files)
{
    std::vector<FolderEntry> entries;
    for (const auto& [name, file] : files) entries.push_back(FolderEntry{name, true, {}, false, false});
    return videoTsFolderOf(image, std::move(entries));
}

} // namespace

// files_ must be declared first: navigation_ keeps a reference to it, and the parameter is already
// moved from.
ImageLibraryRun::ImageLibraryRun(DiscImage& image, ImageFiles files, const std::filesystem::path& imagePath)
    : files_(std::move(files)), navigation_(image, files_), set_(setOnImage(imagePath, files_))
{
}

void ImageLibraryRun::run(bool withReport)
{
    refuseIncompleteSet(set_, set_.vmg.ifo ? titleSetListingOf(navigation_.bytesOf(*set_.vmg.ifo)) : std::nullopt,
                        "image");
    host_.emplace(set_, navigation_, files_);
    library_ = withReport ? runLibrary(*host_, storage_, true, host_->runFolder())
                          : runLibrary(*host_, discarded_, false, host_->runFolder());
    library_.report = host_->reportOfImage(library_.report);
    ran_ = true;
}

bool samePlaces(const ImageFiles& one, const ImageFiles& other)
{
    // Both maps iterate in name order, and passing both ends makes different lengths unequal.
    return std::equal(one.begin(), one.end(), other.begin(), other.end(), [](const auto& a, const auto& b) {
        return a.first == b.first && a.second.sector == b.second.sector && a.second.bytes == b.second.bytes;
    });
}

} // namespace ploverdane_cli
