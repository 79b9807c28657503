#include "image/udf_files.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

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

} // namespace

std::string udfAnswerOf(const std::string& image)
{
    UdfFiles found;
    static const dvd_logger_cb logger{keepMessage};
    const std::unique_ptr<dvd_reader_t, ReaderClose> reader(DVDOpen2(&found.messages, &logger, image.c_str()));
    if (reader) {
        for (const std::string& name : playerFileNames()) {
            uint32_t size = 0;
            const uint32_t sector = UDFFindFile(reader.get(), ("/VIDEO_TS/" + name).c_str(), &size);
            if (sector != 0) found.files[name] = ImageFile{sector, size};
        }
    }
    return udfAnswerText(found);
}

std::optional<UdfFiles> readUdfFiles(const std::filesystem::path& image, std::chrono::milliseconds deadline,
                                     ReaderWork reader)
{
    const ReaderAnswer answer =
        answerOfReader(reader, image.u8string(), ReaderLimits{deadline, UDF_READER_MEMORY_BYTES, MAX_UDF_ANSWER_BYTES});
    std::optional<UdfFiles> found;
    if (answer.end == ReaderEnd::ANSWERED) found = parseUdfAnswer(answer.text);
    if (!found) throw HostError(DAMAGED + whyDamaged(answer, deadline), image);
    if (found->files.empty()) return std::nullopt;
    return found;
}

} // namespace ploverdane_cli
