// The judge's model of an image: each file where the image's file system
// puts it, the IFO and BUP bytes read at their extents, and the image's
// own sectors.
#pragma once

#include "image/disc_image.h"
#include "image/image_files.h"
#include "image/navigation_files.h"
#include "judge/set_model.h"

namespace ploverdane_cli {

class ImageSource final : public SetSource {
public:
    ImageSource(DiscImage& image, NavigationFiles& navigation) : image_(image), navigation_(navigation) {}

    const SectorBytes& navigationBytes(const std::string& name) override { return navigation_.bytesOf(name); }
    std::optional<SectorBytes> sectorAt(uint64_t sector) override;

private:
    DiscImage& image_;
    NavigationFiles& navigation_;
};

// files holds VIDEO_TS.IFO.
SetModel imageModel(const ImageFiles& files, ImageSource& source);

} // namespace ploverdane_cli
