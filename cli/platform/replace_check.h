// Whether a commit may replace, move or remove the names it is about to
// touch, asked before the first rename: a commit that would stop half way
// for want of rights is refused while the folder is still as it was.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ploverdane_cli {

// names: files of folder that the commit replaces, renames or removes;
// names that do not exist are skipped. Throws HostError naming the folder
// or the first file that cannot be replaced, and why.
void checkReplaceable(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& names);

// The refusals checkReplaceable throws, the same words on every platform:
// of one name, and of the whole folder. Nothing has been touched yet.
[[noreturn]] void refuseReplacing(const std::string& why, const std::filesystem::path& name);
[[noreturn]] void refuseReplacingIn(const std::string& why, const std::filesystem::path& folder);

} // namespace ploverdane_cli

namespace ploverdane_cli {

// Whether another program holds the file open and lets no one else read it
// (a Windows sharing mode); never so on POSIX systems, which have none.
bool heldWithoutSharing(const std::filesystem::path& file);

} // namespace ploverdane_cli
