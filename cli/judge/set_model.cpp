#include "judge/set_model.h"

#include <cstdio>
#include <cstring>

namespace ploverdane_cli {
namespace {

// The walk asks for these names thousands of times: spelled by hand where
// the numbers have the digits a set's names have, else as printf would.
std::string titleSetName(unsigned titleSet, unsigned file, const char* extension)
{
    if (titleSet == 0) return std::string("VIDEO_TS.") + extension;
    if (titleSet <= 99 && file <= 9 && std::strlen(extension) == 3) {
        const char tens = static_cast<char>('0' + titleSet / 10);
        const char ones = static_cast<char>('0' + titleSet % 10);
        const char number = static_cast<char>('0' + file);
        const char name[] = {'V', 'T',    'S', '_',          tens,         ones,
                             '_', number, '.', extension[0], extension[1], extension[2]};
        return std::string(name, sizeof name);
    }
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02u_%u.%s", titleSet, file, extension);
    return name;
}

} // namespace

std::string ifoName(unsigned titleSet) { return titleSetName(titleSet, 0, "IFO"); }
std::string bupName(unsigned titleSet) { return titleSetName(titleSet, 0, "BUP"); }
std::string vobName(unsigned titleSet, unsigned file) { return titleSetName(titleSet, file, "VOB"); }

} // namespace ploverdane_cli
