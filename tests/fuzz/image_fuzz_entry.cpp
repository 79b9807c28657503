#include "fuzz/image_fuzz_entry.h"

#include <exception>
#include <fstream>
#include <optional>

#include "base/host_error.h"
#include "image/disc_image.h"
#include "image/image_layout.h"
#include "image/image_model.h"
#include "image/navigation_files.h"
#include "image/udf_answer.h"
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

// The same bytes as a reader's answer: the parent's reading of it takes
// what it writes back, and nothing else.
std::string checkAnswerReading(const uint8_t* data, std::size_t size)
{
    using namespace ploverdane_cli;
    const std::optional<UdfFiles> read = parseUdfAnswer(std::string(reinterpret_cast<const char*>(data), size));
    if (!read) return {};
    const std::optional<UdfFiles> again = parseUdfAnswer(udfAnswerText(*read));
    if (!again || again->messages != read->messages || again->files.size() != read->files.size())
        return "an answer read differs once written back";
    return {};
}

} // namespace

std::string runImageFuzzInput(const uint8_t* data, std::size_t size, const std::filesystem::path& imageFile)
{
    using namespace ploverdane_cli;
    if (std::string broken = checkAnswerReading(data, size); !broken.empty()) return broken;
    writeImage(data, size, imageFile);
    try {
        DiscImage image(imageFile);
        // libdvdread reads in a child, as check runs it: its crash is the
        // image's, a HostError. The deadline is well below the fuzzer's
        // timeout: an image that keeps libdvdread reading is refused with
        // an error, as check refuses it.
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
