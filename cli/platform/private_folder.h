// A folder of the run's own in the system's temporary folder ($TMPDIR, else
// the RAM disk /dev/shm where there is one, else /tmp; on Windows the
// user's temporary folder), readable by its owner only, that goes with everything in it when the object does or
// a stop signal ends the run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ploverdane_cli {

class PrivateFolder {
public:
    // Throws HostError when it cannot be made.
    PrivateFolder();
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Parts of a file: the bytes at an offset.
    struct Part {
        uint64_t offset;
        const uint8_t* bytes;
        uint64_t size;
    };

    // A new file name of size bytes that takes no room on the disk where
    // the file system allows (sparse) but for the parts written into it.
    // Throws HostError.
    void makeSparseFile(const std::string& name, uint64_t size, const std::vector<Part>& parts = {});

private:
    // The new file, registered for removal: its open handle (a descriptor,
    // or a HANDLE), which the caller closes.
    intptr_t created(const std::string& name);

    std::filesystem::path path_;
    std::vector<std::filesystem::path> files_;
};

} // namespace ploverdane_cli
