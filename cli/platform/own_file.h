// Reading a small file of a folder that only the running user can have
// written, never through a link.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace ploverdane_cli {

struct OwnFileRead {
    enum class State {
        ABSENT,
        NOT_OURS,
        READ
    };
    State state = State::ABSENT;
    std::string content; // READ
    std::string why;     // NOT_OURS: in words ("it is a symbolic link")
};

// folder/name is ours when it is a regular file, no link, and (POSIX) owned
// by the effective user and writable by no one else. Larger than limit
// counts as not ours. Throws HostError when it cannot be asked or read.
OwnFileRead readOwnFile(const std::filesystem::path& folder, const std::string& name, size_t limit);

} // namespace ploverdane_cli
