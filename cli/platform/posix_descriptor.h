// An open file descriptor, closed on every way out.
#pragma once

#include <filesystem>

namespace ploverdane_cli {

class Descriptor {
public:
    // flags as for open(2); O_CLOEXEC is added. Check with operator bool;
    // errno then says why the open failed.
    Descriptor(const std::filesystem::path& path, int flags);
    // The same relative to an open folder, as openat(2); mode for O_CREAT.
    Descriptor(const Descriptor& folder, const char* name, int flags, unsigned mode = 0);
    // Takes over an open descriptor, or none (-1).
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

} // namespace ploverdane_cli
