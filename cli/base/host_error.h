// base/: what every part of the command shares: its failure types, its exit statuses and options, the number style,
// the library's version.
// A failure of the command-line host itself (not of a library run): what
// went wrong in words, and the file concerned when there is one.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace ploverdane_cli {

class HostError : public std::runtime_error {
public:
    explicit HostError(const std::string& what, std::filesystem::path file = {})
        : std::runtime_error(what), file_(std::move(file))
    {
    }

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
};

// The text of an errno value, for messages.
std::string systemErrorText(int error);

} // namespace ploverdane_cli
