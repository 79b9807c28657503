// The library's run on the set as the image holds it at given places: the
// set's names, the IFO and BUP bytes read there, the host that serves them
// from memory, and what the library made of them.
#pragma once

#include <filesystem>
#include <optional>

#include "folder/video_ts_folder.h"
#include "image/disc_image.h"
#include "image/image_files.h"
#include "image/image_host.h"
#include "image/navigation_files.h"
#include "run/discarding_storage.h"
#include "run/memory_storage.h"
#include "run/prepared_folder.h"

namespace ploverdane_cli {

class ImageLibraryRun {
public:
    // The set's names, from the places alone. Throws HostError.
    ImageLibraryRun(DiscImage& image, ImageFiles files, const std::filesystem::path& imagePath);
    ImageLibraryRun(const ImageLibraryRun&) = delete;
    ImageLibraryRun& operator=(const ImageLibraryRun&) = delete;

    const ImageFiles& files() const { return files_; }
    const VideoTsFolder& set() const { return set_; }
    NavigationFiles& navigation() { return navigation_; }

    // Refuses a set with whole files missing, then runs the library on the
    // set in memory; withReport: with the library's report and the copies
    // it hands over, named as the image names them. Throws HostError.
    void run(bool withReport);
    bool hasRun() const { return ran_; }

    // After run().
    const LibraryRun& library() const { return library_; }
    const ImageHost& host() const { return *host_; }
    MemoryStorage& storage() { return storage_; }

private:
    ImageFiles files_;
    NavigationFiles navigation_;
    VideoTsFolder set_;
    MemoryStorage storage_;
    DiscardingStorage discarded_;
    std::optional<ImageHost> host_;
    LibraryRun library_;
    bool ran_ = false;
};

// Whether two layouts put every file at the same place with the same size.
bool samePlaces(const ImageFiles& one, const ImageFiles& other);

} // namespace ploverdane_cli
