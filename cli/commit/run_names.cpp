/*
 * Gives this process's temporary files names that tell who made them, and finds and removes those
 * other runs left. runName builds a name from the owner mark and a random run id; ownerOf takes
 * such a name apart again, so the two must agree on the number of '-' in it. The stale names and
 * the run-named folders are both chosen through ownerOf.
 */
#include "commit/run_names.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <system_error>

#include "platform/owner_mark.h"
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
    // Three draws of four hex digits each give an id of 12 digits.
    for (int i = 0; i < 3; ++i) {
        unsigned bits = source();
        for (int j = 0; j < 4; ++j, bits >>= 4) id += digits[bits & 15];
    }
    return id;
}

// Drawn once per process, so every name of this run shares the prefix by which staleRunNamesIn
// spares them.
const std::string& ownPrefix()
{
    static const std::string prefix = RUN_PREFIX + ownerMark() + "-" + drawRunId() + "-";
    return prefix;
}

bool allDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Who made a run name: ".ploverdane-<mark>-<run>-<tag>" (owner_mark.h), or
// ".ploverdane-<pid>-..." as earlier versions named their files.
struct RunOwner {
    unsigned long pid = 0; // the earlier names' process id
    std::string mark;
    bool isRunName() const { return pid != 0 || !mark.empty(); }
    // Means something only when isRunName holds; otherwise it would ask about process 0.
    bool isGone() const { return mark.empty() ? processIsGone(pid) : ownerIsGone(mark); }
};

// Nothing for any other name (".ploverdane-old.NAME", ".ploverdane-commit"
// among them).
RunOwner ownerOf(const std::string& name)
{
    if (name.compare(0, RUN_PREFIX.size(), RUN_PREFIX) != 0) return {};
    const std::string rest = name.substr(RUN_PREFIX.size());
    // <machine>-<pid>-<start>-<run>-<tag>: the machine's name holds no '-'.
    if (std::count(rest.begin(), rest.end(), '-') == 4) {
        // For "m-12-345-ab-tag" pid is 2, start is 5 and run is 8, so the mark returned is
        // "m-12-345".
        const size_t pid = rest.find('-') + 1, start = rest.find('-', pid) + 1, run = rest.find('-', start);
        if (!allDigits(rest.substr(pid, start - 1 - pid)) || !allDigits(rest.substr(start, run - start))) return {};
        return {0, rest.substr(0, run)};
    }
    // std::strtoul would also take leading blanks or a sign, so the first character must be a
    // digit.
    if (rest.empty() || rest[0] < '0' || rest[0] > '9') return {};
    char* end = nullptr;
    const unsigned long pid = std::strtoul(rest.c_str(), &end, 10);
    if (*end != '-' || pid == 0) return {};
    return {pid, {}};
}

} // namespace

// A tag must hold no '-': a fifth one would keep ownerOf from reading the mark.
std::string runName(const std::string& tag) { return ownPrefix() + tag; }

std::vector<std::string> staleRunNamesIn(const std::vector<std::string>& folderNames, bool folderLocked)
{
    std::vector<std::string> stale;
    for (const std::string& name : folderNames) {
        const RunOwner owner = ownerOf(name);
        if (!owner.isRunName() || name.compare(0, ownPrefix().size(), ownPrefix()) == 0) continue;
        // Under the folder's lock other runs' names count as stale without asking after their
        // owner.
        if (folderLocked || owner.isGone()) stale.push_back(name);
    }
    return stale;
}

void removeStaleCopies(const fs::path& folder, const std::vector<std::string>& folderNames, bool folderLocked)
{
    for (const std::string& name : staleRunNamesIn(folderNames, folderLocked)) {
        const fs::path path = folder / fs::u8path(name);
        std::error_code error;
        // symlink_status does not follow links, so a link to a folder is removed as a file and its
        // target stays untouched.
        if (fs::is_directory(fs::symlink_status(path, error)))
            fs::remove(path, error); // only when empty: what is in it is not ours to judge
        else removeFileQuietly(path);
    }
}

std::vector<RunNamedFolder> runNamedFolders(const fs::path& folder, const std::vector<std::string>& folderNames)
{
    std::vector<RunNamedFolder> folders;
    for (const std::string& name : folderNames) {
        if (!ownerOf(name).isRunName()) continue;
        const fs::path path = folder / fs::u8path(name);
        std::error_code error;
        if (!fs::is_directory(fs::symlink_status(path, error))) continue;
        // A folder that cannot be looked into counts as not empty.
        folders.push_back({name, fs::is_empty(path, error) && !error});
    }
    return folders;
}

} // namespace ploverdane_cli
