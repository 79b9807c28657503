/*
 * Routes the library's one open log into a file of the capture's own; open_ records whether this
 * object still has to close it.
 */
#include "support/log_capture.h"

#include <stdexcept>

#include "common/log_sink.h"
#include "support/platform.h"

namespace ploverdane_test {

LogCapture::LogCapture() : path_(dir_.file("captured.log"))
{
    if (ploverdane::logIsOpen()) throw std::logic_error("LogCapture: a log is already open");
    ploverdane::openLog(path_.c_str());
    if (!ploverdane::logIsOpen()) throw std::runtime_error("LogCapture: cannot open " + path_);
    open_ = true;
}

LogCapture::~LogCapture()
{
    // Runs before dir_ is destroyed, so the log is closed while its folder still exists.
    if (open_) ploverdane::closeLog();
}

std::string LogCapture::text()
{
    if (open_) {
        ploverdane::closeLog();
        open_ = false;
    }
    return withNewlineEnds(readFileText(path_));
}

} // namespace ploverdane_test
