#include "image/udf_files.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include <dvdread/dvd_reader.h>
#include <dvdread/dvd_udf.h>

#include "base/host_error.h"

namespace ploverdane_cli {
namespace {

constexpr const char* DAMAGED = "the image's UDF file system is damaged: ";

extern "C" void keepMessage(void* context, dvd_logger_level_t, const char* format, va_list arguments)
{
    auto* messages = static_cast<std::vector<std::string>*>(context);
    if (messages->size() >= MAX_UDF_MESSAGES) return;
    char text[MAX_UDF_MESSAGE_BYTES];
    std::vsnprintf(text, sizeof text, format, arguments);
    messages->emplace_back(text);
}

struct ReaderClose {
    void operator()(dvd_reader_t* reader) const { DVDClose(reader); }
};

std::string whyDamaged(const ReaderAnswer& answer, std::chrono::milliseconds deadline)
{
    switch (answer.end) {
    case ReaderEnd::TIMED_OUT:
        return "libdvdread did not finish reading it within " + std::to_string(deadline.count() / 1000) + " s";
    case ReaderEnd::TOO_LONG: return "libdvdread's reader answered more than any set has";
    case ReaderEnd::FAILED: return "libdvdread's reader ended with " + answer.how + " while reading it";
    case ReaderEnd::ANSWERED: break;
    }
    return "libdvdread's reader gave a malformed answer";
}

// libdvdread's first lookup in a folder fails when it cannot cache every
// entry of it (one entry damaged); a second lookup of the same name
// succeeds. Only a name missing twice is missing.
uint32_t lookUp(dvd_reader_t* reader, const std::string& name, uint32_t& size)
{
    const std::string path = "/VIDEO_TS/" + name;
    const uint32_t sector = UDFFindFile(reader, path.c_str(), &size);
    return sector != 0 ? sector : UDFFindFile(reader, path.c_str(), &size);
}

} // namespace

std::string udfAnswerOf(const std::string& image)
{
    UdfFiles found;
    static const dvd_logger_cb logger{keepMessage};
    const std::unique_ptr<dvd_reader_t, ReaderClose> reader(DVDOpen2(&found.messages, &logger, image.c_str()));
    if (!reader) return udfAnswerText(found);
    // Each lookup scans the whole cached folder: a set of 99 title sets
    // makes a thousand lookups of a thousand entries each. Once the first
    // lookup has cached the folder, the rest share it in pieces side by
    // side. A first lookup that fails has left the cache incomplete: the
    // lookups would then read the image, and stay in one process.
    const std::vector<std::string>& names = playerFileNames();
    uint32_t size = 0;
    const uint32_t first = UDFFindFile(reader.get(), ("/VIDEO_TS/" + names[0]).c_str(), &size);
    const size_t pieces = first != 0 ? UDF_LOOKUP_PIECES : 1;
    const size_t known = found.messages.size(); // each piece adds its own after these
    const auto lookUpPiece = [&](size_t piece) {
        UdfFiles part;
        for (size_t i = piece; i < names.size(); i += pieces) {
            uint32_t bytes = 0;
            const uint32_t sector = lookUp(reader.get(), names[i], bytes);
            if (sector != 0) part.files[names[i]] = ImageFile{sector, bytes};
        }
        part.messages.assign(found.messages.begin() + static_cast<std::ptrdiff_t>(known), found.messages.end());
        return udfAnswerText(part);
    };
    for (const std::string& answer : readerPiecesSideBySide(pieces, lookUpPiece)) {
        std::optional<UdfFiles> part = parseUdfAnswer(answer);
        if (!part) throw std::runtime_error("a piece of the lookups answered garbage");
        found.files.insert(part->files.begin(), part->files.end());
        for (std::string& message : part->messages)
            if (found.messages.size() < MAX_UDF_MESSAGES) found.messages.push_back(std::move(message));
    }
    return udfAnswerText(found);
}

UdfReading::UdfReading(const std::filesystem::path& image, std::chrono::milliseconds deadline, ReaderWork reader)
    : image_(image), deadline_(deadline),
      reader_(reader, image.u8string(), ReaderLimits{deadline, UDF_READER_MEMORY_BYTES, MAX_UDF_ANSWER_BYTES})
{
}

std::optional<UdfFiles> UdfReading::files()
{
    const ReaderAnswer answer = reader_.answer();
    std::optional<UdfFiles> found;
    if (answer.end == ReaderEnd::ANSWERED) found = parseUdfAnswer(answer.text);
    if (!found) throw HostError(DAMAGED + whyDamaged(answer, deadline_), image_);
    if (found->files.empty()) return std::nullopt;
    return found;
}

std::optional<UdfFiles> readUdfFiles(const std::filesystem::path& image, std::chrono::milliseconds deadline,
                                     ReaderWork reader)
{
    return UdfReading(image, deadline, reader).files();
}

} // namespace ploverdane_cli
