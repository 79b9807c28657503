// The library's report of a run. The library writes it to the file that
// PLOVERDANE_LOG names; the host points the variable at the user's file
// (--log) or at a private temporary file that it removes afterwards, and
// reads the report back from there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ploverdane_cli {

class LibraryLog {
public:
    // keepAt: the user's file; none: a private one. Throws HostError.
    explicit LibraryLog(const std::optional<std::filesystem::path>& keepAt);
    ~LibraryLog();
    LibraryLog(const LibraryLog&) = delete;
    LibraryLog& operator=(const LibraryLog&) = delete;

    // The report as the last run left it; empty when it cannot be read.
    std::string text() const;

private:
    std::filesystem::path path_;
    bool isPrivate_;
    std::optional<std::string> previous_; // PLOVERDANE_LOG before us
};

} // namespace ploverdane_cli
