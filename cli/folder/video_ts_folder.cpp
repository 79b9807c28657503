#include "folder/video_ts_folder.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>

#include "base/host_error.h"
#include "platform/folder_entries.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

constexpr int MAX_TITLE_SETS = 99;
constexpr int MAX_TITLE_VOBS = 9;

std::string upperCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

enum class Extension {
    IFO,
    BUP,
    VOB
};

// What a file name of a DVD-Video set says: its title set (0 for the Video
// Manager), its file number (0 for IFO, BUP and menu VOB) and its kind.
// Ordered by title set first, so that a title set's files sort together.
struct SetFileName {
    int titleSet = 0;
    int fileNumber = 0;
    Extension extension = Extension::IFO;

    bool operator<(const SetFileName& other) const
    {
        return std::tie(titleSet, fileNumber, extension) < std::tie(other.titleSet, other.fileNumber, other.extension);
    }
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<Extension> extensionOf(const std::string& upperName, size_t at)
{
    if (upperName.compare(at, std::string::npos, "IFO") == 0) return Extension::IFO;
    if (upperName.compare(at, std::string::npos, "BUP") == 0) return Extension::BUP;
    if (upperName.compare(at, std::string::npos, "VOB") == 0) return Extension::VOB;
    return std::nullopt;
}

std::optional<SetFileName> parseSetFileName(const std::string& upperName)
{
    // VIDEO_TS.EXT
    if (upperName.size() == 12 && upperName.compare(0, 9, "VIDEO_TS.") == 0) {
        const auto extension = extensionOf(upperName, 9);
        if (!extension) return std::nullopt;
        return SetFileName{0, 0, *extension};
    }
    // VTS_nn_k.EXT
    if (upperName.size() != 12 || upperName.compare(0, 4, "VTS_") != 0 || upperName[6] != '_' || upperName[8] != '.' ||
        !isDigit(upperName[4]) || !isDigit(upperName[5]) || !isDigit(upperName[7]))
        return std::nullopt;
    const auto extension = extensionOf(upperName, 9);
    if (!extension) return std::nullopt;
    SetFileName name{(upperName[4] - '0') * 10 + (upperName[5] - '0'), upperName[7] - '0', *extension};
    if (name.titleSet == 0 || (name.extension != Extension::VOB && name.fileNumber != 0)) return std::nullopt;
    return name;
}

// The set's files of a folder, each name parsed once, in a slot for what
// it names: a thousand names need no sorting to be found.
class SetFileTable {
public:
    // Moves file into the slot of name; when another name took it first,
    // leaves file as it is and gives that name.
    const std::string* put(const SetFileName& name, std::string& file)
    {
        int& slot = slots_[slotOf(name)];
        if (slot >= 0) return &files_[static_cast<size_t>(slot)];
        slot = static_cast<int>(files_.size());
        files_.push_back(std::move(file));
        highest_ = std::max(highest_, name.titleSet);
        return nullptr;
    }

    // Each name is taken once, so it moves out of the table.
    std::optional<std::string> take(int titleSet, int fileNumber, Extension extension)
    {
        const int slot = slots_[slotOf({titleSet, fileNumber, extension})];
        if (slot < 0) return std::nullopt;
        return std::move(files_[static_cast<size_t>(slot)]);
    }

    int highestTitleSet() const { return highest_; }

private:
    static constexpr size_t EXTENSIONS = 3;

    static size_t slotOf(const SetFileName& name)
    {
        return (static_cast<size_t>(name.titleSet) * (MAX_TITLE_VOBS + 1) + static_cast<size_t>(name.fileNumber)) *
            EXTENSIONS +
            static_cast<size_t>(name.extension);
    }

    std::vector<int> slots_ = std::vector<int>((MAX_TITLE_SETS + 1) * (MAX_TITLE_VOBS + 1) * EXTENSIONS, -1);
    std::vector<std::string> files_;
    int highest_ = 0;
};

// The regular files of dir that belong to a set; a set's name on anything
// else is refused. Two names that differ only in case parse to the same
// key: the first such pair by what they name is refused, in the order the
// folder lists them.
SetFileTable scanSetFiles(const fs::path& dir, std::vector<FolderEntry> entries, std::vector<std::string>& names,
                          std::vector<std::string>& links)
{
    SetFileTable files;
    names.reserve(entries.size());
    std::optional<std::pair<SetFileName, std::string>> twins;
    for (FolderEntry& entry : entries) {
        names.push_back(entry.name);
        const auto name = parseSetFileName(upperCase(entry.name));
        if (!name) continue;
        // Not "missing": the library would call it that, and the user would look for the wrong thing.
        if (!entry.regularFile) throw HostError(entry.name + " is " + entry.kind + ", not a regular file", dir);
        if (entry.link) links.push_back(entry.name);
        if (const std::string* first = files.put(*name, entry.name))
            if (!twins || *name < twins->first) twins.emplace(*name, *first + " and " + entry.name);
    }
    if (twins) throw HostError("two files differ only in case: " + twins->second, dir);
    return files;
}

bool holdsSetFiles(const std::vector<FolderEntry>& entries)
{
    return std::any_of(entries.begin(), entries.end(),
                       [](const FolderEntry& entry) { return parseSetFileName(upperCase(entry.name)).has_value(); });
}

} // namespace

std::shared_ptr<const HeldFolder> locateVideoTsFolder(const fs::path& dir)
{
    auto held = std::make_shared<const HeldFolder>(dir);
    if (upperCase(dir.filename().u8string()) == "VIDEO_TS") return held;
    const std::vector<FolderEntry> entries = listFolder(*held);
    if (holdsSetFiles(entries)) return held;
    std::optional<std::string> found;
    for (const FolderEntry& entry : entries) {
        if (!entry.folder || upperCase(entry.name) != "VIDEO_TS") continue;
        if (found) throw HostError("two VIDEO_TS folders differ only in case", dir);
        found = entry.name;
    }
    if (!found) throw HostError("neither a VIDEO_TS folder nor a folder that holds one", dir);
    return std::make_shared<const HeldFolder>(*held, *found);
}

namespace {

DomainFiles domainFiles(SetFileTable& files, int titleSet)
{
    DomainFiles domain{files.take(titleSet, 0, Extension::IFO),
                       files.take(titleSet, 0, Extension::BUP),
                       files.take(titleSet, 0, Extension::VOB),
                       {},
                       {}};
    if (titleSet == 0) return domain;
    int k = 1;
    for (; k <= MAX_TITLE_VOBS; ++k) {
        auto vob = files.take(titleSet, k, Extension::VOB);
        if (!vob) break;
        domain.titleVobs.push_back(std::move(*vob));
    }
    for (++k; k <= MAX_TITLE_VOBS && !domain.titleVobAfterGap; ++k)
        domain.titleVobAfterGap = files.take(titleSet, k, Extension::VOB);
    return domain;
}

} // namespace

VideoTsFolder scanVideoTsFolder(std::shared_ptr<const HeldFolder> videoTs)
{
    VideoTsFolder folder = videoTsFolderOf(videoTs->path(), listFolder(*videoTs));
    folder.held = std::move(videoTs);
    return folder;
}

VideoTsFolder scanVideoTsFolder(const fs::path& videoTs)
{
    return scanVideoTsFolder(std::make_shared<const HeldFolder>(videoTs));
}

VideoTsFolder videoTsFolderOf(const fs::path& dir, std::vector<FolderEntry> entries)
{
    VideoTsFolder folder;
    folder.dir = dir;
    SetFileTable files = scanSetFiles(folder.dir, std::move(entries), folder.names, folder.links);
    folder.vmg = domainFiles(files, 0);
    const int highest = files.highestTitleSet();
    folder.titleSets.reserve(static_cast<size_t>(highest));
    for (int t = 1; t <= highest; ++t) folder.titleSets.push_back(domainFiles(files, t));
    return folder;
}

namespace {

std::vector<std::string> namesOf(const VideoTsFolder& folder)
{
    std::vector<std::string> names;
    auto add = [&](const std::optional<std::string>& file) {
        if (file) names.push_back(*file);
    };
    auto addDomain = [&](const DomainFiles& domain) {
        add(domain.ifo);
        add(domain.bup);
        add(domain.menuVob);
        names.insert(names.end(), domain.titleVobs.begin(), domain.titleVobs.end());
        add(domain.titleVobAfterGap);
    };
    addDomain(folder.vmg);
    for (const DomainFiles& titleSet : folder.titleSets) addDomain(titleSet);
    return names;
}

} // namespace

std::vector<fs::path> filesOf(const VideoTsFolder& folder)
{
    std::vector<fs::path> files;
    for (const std::string& name : namesOf(folder)) files.push_back(folder.pathOf(name));
    return files;
}

std::vector<fs::path> accessPathsOf(const VideoTsFolder& folder)
{
    std::vector<fs::path> files;
    for (const std::string& name : namesOf(folder)) files.push_back(folder.accessPathOf(name));
    return files;
}

} // namespace ploverdane_cli
