#include "image/udf_files.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>

#include <dvdread/dvd_reader.h>
#include <dvdread/dvd_udf.h>

#include "base/host_error.h"
#include "platform/bounded_work.h"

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

// What the reading thread owns: left to it when the deadline passes. The
// reader is opened before, on the calling thread: opening only opens the
// file and looks for libdvdcss, whose failed dlopen leaves glibc's error
// text with the thread that asked.
struct UdfSearch {
    UdfFiles found;
    std::unique_ptr<dvd_reader_t, ReaderClose> reader;
    std::atomic<bool> abandoned{false};
};

// libdvdread follows a damaged file entry sector by sector, past the image's
// end if need be: a crafted image keeps it reading for hours. Its lookups
// stop at the next name once abandoned.
void search(UdfSearch& state)
{
    for (const std::string& name : playerFileNames()) {
        if (state.abandoned) return;
        uint32_t size = 0;
        const uint32_t sector = UDFFindFile(state.reader.get(), ("/VIDEO_TS/" + name).c_str(), &size);
        if (sector != 0) state.found.files[name] = ImageFile{sector, size};
    }
}

} // namespace

std::optional<UdfFiles> readUdfFiles(const std::filesystem::path& image, std::chrono::milliseconds deadline)
{
    auto state = std::make_shared<UdfSearch>();
    static const dvd_logger_cb logger{keepMessage};
    state->reader.reset(DVDOpen2(&state->found.messages, &logger, image.u8string().c_str()));
    if (!state->reader) return std::nullopt;
    if (!finishedWithin([state] { search(*state); }, deadline)) {
        state->abandoned = true;
        throw HostError("libdvdread did not finish reading the UDF file system within " +
                            std::to_string(deadline.count() / 1000) + " s: the image is damaged",
                        image);
    }
    state->reader.reset();
    if (state->found.files.empty()) return std::nullopt;
    return std::move(state->found);
}

} // namespace ploverdane_cli
