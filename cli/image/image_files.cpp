#include "image/image_files.h"

namespace ploverdane_cli {
namespace {

constexpr unsigned MAX_TITLE_SETS = 99;
constexpr unsigned MAX_TITLE_VOBS = 9;

} // namespace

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

// By the names' form rather than a search of the list: the reader's answer
// and the ISO 9660 directory ask it of a thousand names each.
bool isPlayerFileName(std::string_view name)
{
    constexpr size_t LENGTH = 12, DOT = 8;
    if (name.size() != LENGTH || name[DOT] != '.') return false;
    const std::string_view extension = name.substr(DOT + 1);
    const bool vob = extension == "VOB";
    if (!vob && extension != "IFO" && extension != "BUP") return false;
    if (name.substr(0, DOT) == "VIDEO_TS") return true;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.substr(0, 4) != "VTS_" || name[6] != '_' || !digit(name[4]) || !digit(name[5]) || !digit(name[7]))
        return false;
    if (name[4] == '0' && name[5] == '0') return false; // title sets count from 01
    return vob || name[7] == '0';
}

} // namespace ploverdane_cli
