/*
 * Rebuilds a set's description from the file names in a folder, testing which files exist without
 * opening them. Files go into the slot their number gives, so title set t sits at index t - 1 even
 * when lower numbers are missing.
 */
#include "support/folder_set.h"

#include <cstdio>

namespace fs = std::filesystem;

namespace ploverdane_test {
namespace {

fs::path vtsFile(const fs::path& dir, int titleSet, int file, const char* extension)
{
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_%d.%s", titleSet, file, extension);
    return dir / name;
}

} // namespace

BuiltSet setInFolder(const fs::path& dir)
{
    BuiltSet set;
    set.dir = dir;
    set.vmg.ifo = dir / "VIDEO_TS.IFO";
    set.vmg.bup = dir / "VIDEO_TS.BUP";
    if (fs::exists(dir / "VIDEO_TS.VOB")) set.vmg.menuVob = dir / "VIDEO_TS.VOB";
    int highest = 0;
    // Does not stop at a gap: with IFOs for 1 and 3, highest is 3 and set 2 is still added, with
    // present false.
    for (int t = 1; t <= 99; ++t)
        if (fs::exists(vtsFile(dir, t, 0, "IFO"))) highest = t;
    for (int t = 1; t <= highest; ++t) {
        DomainFiles files;
        files.ifo = vtsFile(dir, t, 0, "IFO");
        files.bup = vtsFile(dir, t, 0, "BUP");
        files.present = fs::exists(files.ifo);
        if (fs::exists(vtsFile(dir, t, 0, "VOB"))) files.menuVob = vtsFile(dir, t, 0, "VOB");
        for (int k = 1; fs::exists(vtsFile(dir, t, k, "VOB")); ++k)
            files.titleVobs.push_back(vtsFile(dir, t, k, "VOB"));
        set.titleSets.push_back(files);
    }
    return set;
}

void copyFolder(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to);
    // Subfolders are skipped, and copy_file throws if the name already exists in the target.
    for (const auto& entry : fs::directory_iterator(from))
        if (entry.is_regular_file()) fs::copy_file(entry.path(), to / entry.path().filename());
}

} // namespace ploverdane_test
