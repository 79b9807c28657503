// A folder of the run's own in the user's temporary folder (%TEMP%), which
// other users cannot read, that goes with everything in it when the object
// does or a stop signal ends the run: where the files kept "in memory"
// (memory_files.h) live on Windows, whose C runtime opens no file without
// a folder. A kill leaves it behind; its name carries the run's owner mark
// (owner_mark.h), and the next run that makes one removes those of runs
// that are gone.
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
