#include "image/image_files.h"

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

} // namespace ploverdane_cli
