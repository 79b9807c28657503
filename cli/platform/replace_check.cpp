/*
 * Throws the two refusals of a commit, one for a single name and one for its folder, both ending
 * in the same words that nothing was changed.
 */
#include "platform/replace_check.h"

#include "base/host_error.h"

namespace ploverdane_cli {

namespace {
const char* const NOTHING_CHANGED = "; nothing was changed";
} // namespace

void refuseReplacing(const std::string& why, const std::filesystem::path& name)
{
    throw HostError("cannot be replaced: " + why + NOTHING_CHANGED, name);
}

void refuseReplacingIn(const std::string& why, const std::filesystem::path& folder)
{
    throw HostError("cannot replace files in this folder: " + why + NOTHING_CHANGED, folder);
}

} // namespace ploverdane_cli
