/*
 * Turns a HostError from writeLogCopy into "path: reason" and returns an empty string on success,
 * so a failed run can add it to its own message.
 */
#include "platform/log_target.h"

#include "base/host_error.h"
#include "platform/separators.h"

namespace ploverdane_cli {

std::string tryWriteLogCopy(const LogTarget& target, const std::string& report)
{
    try {
        writeLogCopy(target, report);
        return {};
    } catch (const HostError& e) {
        return shownPath(e.file()) + ": " + e.what();
    }
}

} // namespace ploverdane_cli
