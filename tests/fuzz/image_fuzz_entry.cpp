#include "fuzz/image_fuzz_entry.h"

#include <exception>
#include <fstream>

#include "base/host_error.h"
#include "image/disc_image.h"
#include "image/image_layout.h"
#include "image/image_model.h"
#include "image/navigation_files.h"
#include "judge/bup_agreement.h"
#include "judge/player_walk.h"
#include "judge/verdict.h"

namespace ploverdane_fuzz {
namespace {

void writeImage(const uint8_t* data, std::size_t size, const std::filesystem::path& imageFile)
{
    std::ofstream out(imageFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace

std::string runImageFuzzInput(const uint8_t* data, std::size_t size, const std::filesystem::path& imageFile)
{
    using namespace ploverdane_cli;
    writeImage(data, size, imageFile);
    try {
        DiscImage image(imageFile);
        // Well below the fuzzer's timeout: an image that keeps libdvdread
        // reading is refused with an error, as check refuses it.
        const ImageLayout layout = readImageLayout(image, std::chrono::milliseconds(3000));
        NavigationFiles navigation(image, layout.files);
        // The walk starts at VIDEO_TS.IFO; without it the library's run has
        // refused the set before any walk.
        if (layout.files.count("VIDEO_TS.IFO") == 0) return {};
        ImageSource source(image, navigation);
        const SetModel model = imageModel(layout.files, source);
        const std::vector<PlayerFinding> findings = walkPlayerView(model);
        for (const PlayerFinding& finding : findings)
            if (finding.text.empty()) return "a finding without words";
        // The verdict check gives, and its line for a damaged image.
        if (imageVerdict(findings) == Verdict::DAMAGED && remedyFor(damageIn(findings).front()).empty())
            return "damage without a remedy";
        bupDifferences(model.files, source);
    } catch (const HostError&) {
        // A clear error for a bad image: what check says, with exit status 2.
    } catch (const std::exception& e) {
        return std::string("unexpected exception: ") + e.what();
    }
    return {};
}

} // namespace ploverdane_fuzz
