/*
 * Finds the folder that holds a DVD-Video set and sorts its files into the Video Manager and
 * numbered title sets. findVideoTsFolder settles on the folder first, then lists it once into a
 * map keyed by upper-case name, and every later lookup uses that map, so the case of names on disk
 * does not matter. Only names that parseSetFileName accepts become keys, which is why the helpers
 * can dereference its result without a check.
 */
#include "video_ts_folder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <system_error>

#include "host_error.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

constexpr int MAX_TITLE_SETS = 99;
constexpr int MAX_TITLE_VOBS = 9;

std::string upperCase(std::string text)
{
    // The unsigned char parameter matters: std::toupper is undefined for the negative values that
    // bytes above 0x7F can have as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// What a file name of a DVD-Video set says: its title set (0 for the Video
// Manager), its file number (0 for IFO, BUP and menu VOB) and its kind.
struct SetFileName {
    int titleSet = 0;
    int fileNumber = 0;
    std::string extension; // "IFO", "BUP" or "VOB"
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Expects a name already in upper case. VTS_03_2.VOB gives title set 3, file number 2 and "VOB";
// in both name forms the extension starts at index 9. The length test comes first so that the
// fixed indexes after it stay inside the string.
std::optional<SetFileName> parseSetFileName(const std::string& upperName)
{
    if (upperName == "VIDEO_TS.IFO" || upperName == "VIDEO_TS.BUP" || upperName == "VIDEO_TS.VOB")
        return SetFileName{0, 0, upperName.substr(9)};
    // VTS_nn_k.EXT
    if (upperName.size() != 12 || upperName.compare(0, 4, "VTS_") != 0 || upperName[6] != '_' ||
        upperName[8] != '.' || !isDigit(upperName[4]) || !isDigit(upperName[5]) || !isDigit(upperName[7]))
        return std::nullopt;
    SetFileName name{(upperName[4] - '0') * 10 + (upperName[5] - '0'), upperName[7] - '0', upperName.substr(9)};
    const bool infoFile = name.extension == "IFO" || name.extension == "BUP";
    // Title set 00 is refused because 0 stands for the Video Manager. IFO and BUP files exist only
    // with file number 0, while a VOB may have any digit.
    if (name.titleSet == 0 || (!infoFile && name.extension != "VOB") || (infoFile && name.fileNumber != 0))
        return std::nullopt;
    return name;
}

// Regular files of dir by upper-case name.
std::map<std::string, fs::path> filesByUpperName(const fs::path& dir)
{
    std::map<std::string, fs::path> files;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
        if (!entry.is_regular_file(error)) continue;
        const std::string key = upperCase(entry.path().filename().string());
        // Unrelated files are dropped before the duplicate test, so two of them that differ only
        // in case raise no error.
        if (!parseSetFileName(key)) continue;
        // On a case-sensitive file system vts_01_0.ifo and VTS_01_0.IFO can both exist. emplace
        // keeps the first and reports the second as not added, and the run stops instead of
        // picking one.
        if (auto [existing, added] = files.emplace(key, entry.path()); !added)
            throw HostError("two files differ only in case: " + existing->second.filename().string() + " and " +
                                entry.path().filename().string(),
                            dir);
    }
    // A folder that cannot be opened yields an end iterator, so the loop is skipped and the
    // failure shows up here.
    if (error) throw HostError("cannot read the folder: " + error.message(), dir);
    return files;
}

bool holdsSetFiles(const fs::path& dir)
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error))
        if (parseSetFileName(upperCase(entry.path().filename().string()))) return true;
    return false;
}

fs::path locateVideoTs(const fs::path& dir)
{
    std::error_code error;
    if (!fs::exists(dir, error)) throw HostError("no such folder", dir);
    if (!fs::is_directory(dir, error)) throw HostError("not a folder", dir);
    // The given folder wins over a VIDEO_TS folder inside it, and set files directly in it are
    // enough whatever it is called.
    if (upperCase(dir.filename().string()) == "VIDEO_TS" || holdsSetFiles(dir)) return dir;
    std::optional<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
        if (!entry.is_directory(error) || upperCase(entry.path().filename().string()) != "VIDEO_TS") continue;
        // The search goes on after the first match so that a second one is noticed.
        if (found) throw HostError("two VIDEO_TS folders differ only in case", dir);
        found = entry.path();
    }
    if (!found) throw HostError("neither a VIDEO_TS folder nor a folder that holds one", dir);
    return *found;
}

// The result must match the map's upper-case keys, so extension is passed in upper case. Two
// digits and one digit make 12 characters plus the zero, which fits the 16 bytes.
std::string vtsName(int titleSet, int fileNumber, const char* extension)
{
    char name[16];
    std::snprintf(name, sizeof name, "VTS_%02d_%d.%s", titleSet, fileNumber, extension);
    return name;
}

std::optional<fs::path> lookUp(const std::map<std::string, fs::path>& files, const std::string& upperName)
{
    auto found = files.find(upperName);
    if (found == files.end()) return std::nullopt;
    return found->second;
}

// Returns 0 when there are no title set files, and the caller's loop then does not run.
int highestTitleSet(const std::map<std::string, fs::path>& files)
{
    int highest = 0;
    for (const auto& entry : files) highest = std::max(highest, parseSetFileName(entry.first)->titleSet);
    return std::min(highest, MAX_TITLE_SETS);
}

bool hasAnyFileOf(const std::map<std::string, fs::path>& files, int titleSet)
{
    return std::any_of(files.begin(), files.end(),
                       [&](const auto& entry) { return parseSetFileName(entry.first)->titleSet == titleSet; });
}

DomainFiles titleSetFiles(const std::map<std::string, fs::path>& files, int titleSet)
{
    DomainFiles domain{lookUp(files, vtsName(titleSet, 0, "IFO")), lookUp(files, vtsName(titleSet, 0, "BUP")),
                       lookUp(files, vtsName(titleSet, 0, "VOB")), {}};
    // Stops at the first gap, so titleVobs[k - 1] is always file k: with files 1 and 3 present,
    // only file 1 is listed.
    for (int k = 1; k <= MAX_TITLE_VOBS; ++k) {
        auto vob = lookUp(files, vtsName(titleSet, k, "VOB"));
        if (!vob) break;
        domain.titleVobs.push_back(*vob);
    }
    return domain;
}

} // namespace

VideoTsFolder findVideoTsFolder(const fs::path& dir)
{
    VideoTsFolder folder;
    folder.dir = locateVideoTs(dir);
    const auto files = filesByUpperName(folder.dir);
    folder.vmg = {lookUp(files, "VIDEO_TS.IFO"), lookUp(files, "VIDEO_TS.BUP"), lookUp(files, "VIDEO_TS.VOB"), {}};
    // Title set t must end up at index t - 1, so an absent number gets an empty entry. Sets 1 and
    // 3 give three entries, the second empty. One file of any kind makes a set count as present;
    // its missing files stay empty in DomainFiles.
    for (int t = 1; t <= highestTitleSet(files); ++t) {
        if (hasAnyFileOf(files, t))
            folder.titleSets.push_back(titleSetFiles(files, t));
        else
            folder.titleSets.push_back(std::nullopt);
    }
    return folder;
}

} // namespace ploverdane_cli
