// Captures what the library writes to its log while the object lives: opens
// the log on a fresh temporary file, and text() closes it and reads it back.
#pragma once

#include <string>

#include "support/temp_dir.h"

namespace ploverdane_test {

class LogCapture {
public:
    LogCapture(); // fails when a log is open already, which would swallow the text
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Closes the log on the first call; later calls read the same file again.
    std::string text();

private:
    TempDir dir_;
    std::string path_;
    bool open_ = false;
};

} // namespace ploverdane_test
