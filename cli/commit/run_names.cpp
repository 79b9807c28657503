#include "commit/run_names.h"

#include <cstdlib>
#include <random>
#include <system_error>

#include "platform/run_files.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

const std::string RUN_PREFIX = ".ploverdane-";

std::string drawRunId()
{
    std::random_device source;
    const char digits[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 3; ++i) {
        unsigned bits = source();
        for (int j = 0; j < 4; ++j, bits >>= 4) id += digits[bits & 15];
    }
    return id;
}

const std::string& ownPrefix()
{
    static const std::string prefix = RUN_PREFIX + std::to_string(currentProcessId()) + "-" + drawRunId() + "-";
    return prefix;
}

// The process id in ".ploverdane-<pid>-...", or 0 for any other name
// (".ploverdane-old.NAME", ".ploverdane-commit" among them).
unsigned long ownerOf(const std::string& name)
{
    if (name.compare(0, RUN_PREFIX.size(), RUN_PREFIX) != 0) return 0;
    const char* digits = name.c_str() + RUN_PREFIX.size();
    if (*digits < '0' || *digits > '9') return 0;
    char* end = nullptr;
    const unsigned long pid = std::strtoul(digits, &end, 10);
    if (*end != '-' || pid == 0) return 0;
    return pid;
}

} // namespace

std::string runName(const std::string& tag) { return ownPrefix() + tag; }

std::vector<std::string> staleRunNamesIn(const std::vector<std::string>& folderNames, bool folderLocked)
{
    std::vector<std::string> stale;
    for (const std::string& name : folderNames) {
        const unsigned long owner = ownerOf(name);
        if (owner == 0 || name.compare(0, ownPrefix().size(), ownPrefix()) == 0) continue;
        if (folderLocked || processIsGone(owner)) stale.push_back(name);
    }
    return stale;
}

void removeStaleCopies(const fs::path& folder, const std::vector<std::string>& folderNames, bool folderLocked)
{
    for (const std::string& name : staleRunNamesIn(folderNames, folderLocked)) {
        const fs::path path = folder / fs::u8path(name);
        std::error_code error;
        if (!fs::is_directory(fs::symlink_status(path, error))) removeFileQuietly(path);
    }
}

} // namespace ploverdane_cli
