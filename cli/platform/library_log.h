// The library's report of a run. The library writes it to the file that
// PLOVERDANE_LOG names; the host always points the variable at a private
// file of its own for the run (created exclusively, mode 0600; on Windows
// in the user's temporary folder, whose ACL keeps it private) and removes
// it as soon as the report has been read back. On Linux that file never
// has a name (O_TMPFILE, handed to the library as /proc/self/fd/N), so not
// even SIGKILL leaves it behind; elsewhere its name carries the process id,
// and the reports of processes that are gone are removed when one starts. What the user asked to keep
// (--log) is a copy the host writes afterwards (log_target.h), so no name
// the user gives is ever opened by the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ploverdane_cli {

class LibraryLog {
public:
    // Throws HostError.
    LibraryLog();
    ~LibraryLog();
    LibraryLog(const LibraryLog&) = delete;
    LibraryLog& operator=(const LibraryLog&) = delete;

    // The report as the run left it, through the descriptor (or handle)
    // the file was created with. Throws HostError when it is larger than MAX_BYTES.
    std::string text() const;

    // Far above the report of any set a disc can hold.
    static constexpr size_t MAX_BYTES = 64u << 20;

    // Why the report's folder takes no more bytes ("no space left in
    // $TMPDIR (/tmp/x)", or that it is read-only), or nothing. For a report
    // cut short: the library's own writes fail without a word.
    std::optional<std::string> whyWritesFail() const;

private:
    std::string path_;
    bool named_ = true;                   // path_ is a name in the folder, to be removed
    intptr_t handle_;                     // the platform's: a descriptor, or a HANDLE
    std::optional<std::string> previous_; // PLOVERDANE_LOG before us
};

} // namespace ploverdane_cli
