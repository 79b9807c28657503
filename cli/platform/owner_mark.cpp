#include "platform/owner_mark.h"

#include <cstdlib>
#include <optional>

#include "base/host_error.h"
#include "platform/folder_entries.h"
#include "platform/run_files.h"

namespace ploverdane_cli {
namespace {

// '-' parts the mark's fields, so the machine's name never holds one.
std::string markedMachineName()
{
    std::string name = machineName();
    for (char& c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.')) c = '_';
    return name.empty() ? "_" : name;
}

std::optional<uint64_t> numberIn(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::strtoull(text.c_str(), nullptr, 10);
}

} // namespace

std::string ownerMark()
{
    const unsigned long id = currentProcessId();
    return markedMachineName() + "-" + std::to_string(id) + "-" + std::to_string(processStartTime(id).value_or(0));
}

bool ownerIsGone(const std::string& mark)
{
    const size_t startAt = mark.rfind('-');
    if (startAt == std::string::npos || startAt == 0) return false;
    const size_t idAt = mark.rfind('-', startAt - 1);
    if (idAt == std::string::npos || mark.compare(0, idAt, markedMachineName()) != 0 ||
        idAt != markedMachineName().size())
        return false;
    const std::optional<uint64_t> id = numberIn(mark.substr(idAt + 1, startAt - idAt - 1));
    const std::optional<uint64_t> start = numberIn(mark.substr(startAt + 1));
    if (!id || !start || *id == 0) return false;
    if (*start == 0) return processIsGone(static_cast<unsigned long>(*id)); // made where the time could not be told
    const std::optional<uint64_t> running = processStartTime(static_cast<unsigned long>(*id));
    if (!running) return processIsGone(static_cast<unsigned long>(*id));
    return *running != *start;
}

void removeLeftoversOfGoneOwners(const std::filesystem::path& folder, const std::string& prefix)
{
    std::vector<FolderEntry> entries;
    try {
        entries = listFolder(folder);
    } catch (const HostError&) {
        return;
    }
    for (const FolderEntry& entry : entries) {
        if (entry.folder || entry.name.compare(0, prefix.size(), prefix) != 0) continue;
        const size_t suffix = entry.name.rfind('-');
        if (suffix == std::string::npos || suffix < prefix.size()) continue;
        if (ownerIsGone(entry.name.substr(prefix.size(), suffix - prefix.size())))
            removeFileQuietly(folder / std::filesystem::u8path(entry.name));
    }
}

} // namespace ploverdane_cli
