// The set's files as the image's UDF file system holds them, read by
// libdvdread as a player's software reads them: in a process of its own
// (platform/reader_child.h), since libdvdread trusts what an image from
// anywhere says, and only the table of files it found comes back.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "image/udf_answer.h"
#include "platform/reader_child.h"

namespace ploverdane_cli {

// How long libdvdread may take: far more than any image or drive needs.
constexpr std::chrono::milliseconds UDF_DEADLINE{60000};
// The reader's address space, whatever the image's size: libdvdread reads
// the image a sector at a time and keeps little more than one directory.
constexpr uint64_t UDF_READER_MEMORY_BYTES = uint64_t{512} << 20;

// The most processes that share libdvdread's lookups once its cache is
// made: past this, starting them costs what they save.
constexpr size_t UDF_MOST_LOOKUP_PIECES = 8;

// The reader's work in its own process: libdvdread's lookup of every name a
// player may use, as the answer of udf_answer.h. Also what the program's
// reader mode runs.
std::string udfAnswerOf(const std::string& image);

// The reader at work on an image while the command goes on. reader:
// udfAnswerOf, or in tests a reader that misbehaves on purpose. Throws
// HostError when it cannot be started.
class UdfReading {
public:
    explicit UdfReading(const std::filesystem::path& image, std::chrono::milliseconds deadline = UDF_DEADLINE,
                        ReaderWork reader = udfAnswerOf);

    // None when the image has no UDF file system, or none holding a file
    // that a player looks up. Throws HostError "the image's UDF file system
    // is damaged" when the reader crashes, runs past the deadline or
    // answers anything but a well-formed table. Asked once.
    std::optional<UdfFiles> files();

private:
    std::filesystem::path image_;
    std::chrono::milliseconds deadline_;
    StartedReader reader_;
};

// The same, waited for at once.
std::optional<UdfFiles> readUdfFiles(const std::filesystem::path& image,
                                     std::chrono::milliseconds deadline = UDF_DEADLINE,
                                     ReaderWork reader = udfAnswerOf);

} // namespace ploverdane_cli
