/*
 * Builds the names of the set's files from title set and file numbers, and from them the full list
 * a player may look up.
 */
#include "image/image_files.h"

#include <cstdio>

namespace ploverdane_cli {
namespace {

constexpr unsigned MAX_TITLE_SETS = 99;
constexpr unsigned MAX_TITLE_VOBS = 9;

std::string titleSetName(unsigned titleSet, unsigned file, const char* extension)
{
    // The Video Manager has no numbers in its names, so file is ignored here; title set 3, file 1
    // gives VTS_03_1.VOB.
    if (titleSet == 0) return std::string("VIDEO_TS.") + extension;
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02u_%u.%s", titleSet, file, extension);
    return name;
}

} // namespace

std::string ifoName(unsigned titleSet) { return titleSetName(titleSet, 0, "IFO"); }
std::string bupName(unsigned titleSet) { return titleSetName(titleSet, 0, "BUP"); }
std::string vobName(unsigned titleSet, unsigned file) { return titleSetName(titleSet, file, "VOB"); }

const std::vector<std::string>& playerFileNames()
{
    // Built on the first call and kept for the program's life, so callers may hold the reference.
    // It has 3 names for the Video Manager and 12 for each of 99 title sets, 1191 in all.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (unsigned titleSet = 0; titleSet <= MAX_TITLE_SETS; ++titleSet) {
            all.push_back(ifoName(titleSet));
            for (unsigned file = 0; file <= (titleSet == 0 ? 0 : MAX_TITLE_VOBS); ++file)
                all.push_back(vobName(titleSet, file));
            all.push_back(bupName(titleSet));
        }
        return all;
    }();
    return names;
}

} // namespace ploverdane_cli
