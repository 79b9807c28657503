#include "image/image_files.h"

#include <set>

namespace ploverdane_cli {
namespace {

constexpr unsigned MAX_TITLE_SETS = 99;
constexpr unsigned MAX_TITLE_VOBS = 9;

} // namespace

const std::vector<std::string>& playerFileNames()
{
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

bool isPlayerFileName(const std::string& name)
{
    static const std::set<std::string> names(playerFileNames().begin(), playerFileNames().end());
    return names.count(name) != 0;
}

} // namespace ploverdane_cli
