#include "image/udf_files.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include <dvdread/dvd_reader.h>
#include <dvdread/dvd_udf.h>

#include "base/host_error.h"
#include "platform/terminal.h"

namespace ploverdane_cli {
namespace {

constexpr const char* DAMAGED = "the image's UDF file system is damaged: ";
constexpr unsigned MAX_TITLE_SET = 99;
// 99 title sets: 32, so the most processes; 30: three; 17 and fewer: one.
constexpr size_t TITLE_SETS_SQUARED_PER_PIECE = 300;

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

uint32_t lookUp(dvd_reader_t* reader, const std::string& name, uint32_t& size)
{
    return UDFFindFile(reader, ("/VIDEO_TS/" + name).c_str(), &size);
}

// The last title set whose IFO a lookup finds, by halves: the folder's
// size, near enough, in seven lookups.
unsigned lastTitleSet(dvd_reader_t* reader)
{
    unsigned found = 0, notFound = MAX_TITLE_SET + 1;
    while (notFound - found > 1) {
        const unsigned middle = (found + notFound) / 2;
        uint32_t size = 0;
        (lookUp(reader, ifoName(middle), size) != 0 ? found : notFound) = middle;
    }
    return found;
}

// Side by side with the command's own work (the library's run), one
// process for each processor but one, and no more than help: the lookups
// cost as the square of the folder's size, and those of a set of a score
// of title sets less than starting one process.
size_t lookupPieces(unsigned titleSets)
{
    const size_t processors = availableProcessors();
    const size_t worth = std::max<size_t>(1, size_t{titleSets} * titleSets / TITLE_SETS_SQUARED_PER_PIECE);
    return std::min({processors > 1 ? processors - 1 : 1, UDF_MOST_LOOKUP_PIECES, worth});
}

} // namespace

std::string udfAnswerOf(const std::string& image)
{
    UdfFiles found;
    static const dvd_logger_cb logger{keepMessage};
    const std::unique_ptr<dvd_reader_t, ReaderClose> reader(DVDOpen2(&found.messages, &logger, image.c_str()));
    if (!reader) return udfAnswerText(found);
    // Each lookup scans the whole cached folder: a set of 99 title sets
    // makes a thousand lookups of a thousand entries each. The first
    // lookup caches the folder, and fails when it cannot cache every entry
    // (one entry damaged); a second lookup of the same name then succeeds,
    // and every later lookup reads the cache the same way however often it
    // is asked. Once the cache is whole, the rest share it in pieces side
    // by side; else the lookups would read the image, and stay in one
    // process.
    const std::vector<std::string>& names = playerFileNames();
    uint32_t size = 0;
    uint32_t first = lookUp(reader.get(), names[0], size);
    const bool cached = first != 0;
    if (!cached) first = lookUp(reader.get(), names[0], size);
    if (first != 0) found.files[names[0]] = ImageFile{first, size};
    const size_t pieces = cached ? lookupPieces(lastTitleSet(reader.get())) : 1;
    const size_t known = found.messages.size(); // each piece adds its own after these
    const auto lookUpPiece = [&](size_t piece) {
        UdfFiles part;
        for (size_t i = 1 + piece; i < names.size(); i += pieces) {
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
