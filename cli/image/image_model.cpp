/*
 * Gives the judge an image's sectors, with no value past its end, and a SetModel pointing at the
 * caller's source.
 */
#include "image/image_model.h"

namespace ploverdane_cli {

std::optional<SectorBytes> ImageSource::sectorAt(uint64_t sector)
{
    if (sector >= image_.sectorCount()) return std::nullopt;
    return image_.read(sector, 1);
}

SetModel imageModel(const ImageFiles& files, ImageSource& source) { return SetModel{files, &source, "the image"}; }

} // namespace ploverdane_cli
