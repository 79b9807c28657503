// The one line on a terminal's standard error that follows a batch:
// "checked 37 of 500 discs · 2 need a fix · about 40 s left". Nothing at
// all when standard error is not a terminal, or with --quiet.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace ploverdane_cli {

class ProgressLine {
public:
    ProgressLine(bool shown, const std::string& command, size_t discs);
    ~ProgressLine(); // cleared
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // done discs so far, of which attention need something and errors failed.
    void show(size_t done, size_t attention, size_t errors);
    // Wiped, before other output reaches the terminal; show draws it again.
    void clear();

private:
    bool shown_;
    std::string command_;
    size_t discs_;
    size_t width_ = 0; // of what is on the terminal now
    std::chrono::steady_clock::time_point start_;
};

} // namespace ploverdane_cli
