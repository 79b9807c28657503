/*
 * Hands the report to the platform's writer for the target's kind; tryWriteLogCopy makes the same
 * call but returns a HostError as text.
 */
#include "platform/log_target.h"

#include "base/host_error.h"
#include "platform/separators.h"

namespace ploverdane_cli {

void writeLogCopy(const LogTarget& target, const std::string& report)
{
    // Fetched once, on the first call, and kept for later ones.
    static const LogWriters writers = platformLogWriters();
    switch (target.kind) {
    case LogTarget::Kind::STANDARD_STREAM: writers.standardStream(target, report); return;
    case LogTarget::Kind::STREAM: writers.stream(target, report); return;
    case LogTarget::Kind::REGULAR_FILE: writers.regularFile(target, report); return;
    }
}

std::string tryWriteLogCopy(const LogTarget& target, const std::string& report)
{
    try {
        writeLogCopy(target, report);
        return {};
    } catch (const HostError& e) {
        // Other exceptions still reach the caller.
        return shownPath(e.file()) + ": " + e.what();
    }
}

} // namespace ploverdane_cli
