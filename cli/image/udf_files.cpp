#include "image/udf_files.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

#include <dvdread/dvd_reader.h>
#include <dvdread/dvd_udf.h>

namespace ploverdane_cli {
namespace {

constexpr size_t MAX_MESSAGES = 100;

extern "C" void keepMessage(void* context, dvd_logger_level_t, const char* format, va_list arguments)
{
    auto* messages = static_cast<std::vector<std::string>*>(context);
    if (messages->size() >= MAX_MESSAGES) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    messages->emplace_back(text);
}

struct ReaderClose {
    void operator()(dvd_reader_t* reader) const { DVDClose(reader); }
};

} // namespace

std::optional<UdfFiles> readUdfFiles(const std::filesystem::path& image)
{
    UdfFiles found;
    const dvd_logger_cb logger{keepMessage};
    const std::unique_ptr<dvd_reader_t, ReaderClose> reader(
        DVDOpen2(&found.messages, &logger, image.u8string().c_str()));
    if (!reader) return std::nullopt;
    for (const std::string& name : playerFileNames()) {
        uint32_t size = 0;
        const uint32_t sector = UDFFindFile(reader.get(), ("/VIDEO_TS/" + name).c_str(), &size);
        if (sector != 0) found.files[name] = ImageFile{sector, size};
    }
    if (found.files.empty()) return std::nullopt;
    return found;
}

} // namespace ploverdane_cli
