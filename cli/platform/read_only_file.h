// A file opened for reading only, closed on every way out. Opening never
// blocks (on a FIFO put where a file was) and never takes a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ploverdane_cli {

class HeldFolder;

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::filesystem::path& path);
    // The file name (UTF-8) in the folder held, whatever its path now leads
    // to; on POSIX looked up from the folder's descriptor, one name to walk
    // instead of a whole path.
    ReadOnlyFile(const HeldFolder& folder, const std::string& name);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // False when the open failed; failure() then says why.
    explicit operator bool() const { return opened_; }
    const std::string& failure() const { return failure_; }

    // Reads up to size bytes at offset, whatever was read before: the count
    // read, 0 at the end, or nothing on failure (failure() says why).
    std::optional<size_t> readAt(uint64_t offset, void* buffer, size_t size);

    // Its size, when it is a regular file.
    std::optional<uint64_t> regularFileSize();
    // Its size, when it is a regular file or (on Linux) a block device: a
    // disc image or a disc.
    std::optional<uint64_t> imageSize();

private:
    intptr_t handle_; // the platform's: a descriptor, or a HANDLE
    bool opened_ = false;
    std::string failure_;
};

} // namespace ploverdane_cli
