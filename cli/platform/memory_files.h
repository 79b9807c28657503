// Files kept in the run's own memory, each under a name the library's fopen
// opens: the set's files of a disc image, served to the library without a
// folder on any disk, so nothing is left behind however the run ends. A file
// is zeros but for the parts written into it, and takes memory only for them
// (on Windows, where such files need a folder: windows_memory_files.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ploverdane_cli {

class HeldFolder;

class MemoryFiles {
public:
    // Throws HostError when the system cannot keep such files.
    MemoryFiles();
    ~MemoryFiles();
    MemoryFiles(const MemoryFiles&) = delete;
    MemoryFiles& operator=(const MemoryFiles&) = delete;

    // The bytes at an offset.
    struct Part {
        uint64_t offset;
        const uint8_t* bytes;
        uint64_t size;
    };

    // A new file of size bytes; the name to open it by. Throws HostError.
    std::string add(uint64_t size, const std::vector<Part>& parts);
    // A file that is only ever measured: files of one size share one.
    std::string addSized(uint64_t size);
    // A file of the same size and parts as the one added before under
    // name: where the platform can, another name of that very file.
    std::string addSame(const std::string& name, uint64_t size, const std::vector<Part>& parts);

    // The folder the library's run must have as its working folder for the
    // names to lead to the files: on POSIX this process's folder of open
    // files in /proc, where each name is one lookup, not a path through
    // /proc, for each of the thousand and more files the run opens; none on
    // Windows, whose names are whole paths.
    const HeldFolder* runFolder() const;

    struct Store; // the platform's

private:
    std::unique_ptr<Store> store_;
    std::map<uint64_t, std::string> sized_;
};

} // namespace ploverdane_cli
