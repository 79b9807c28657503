#include "judge/set_model.h"

#include <cstdio>

namespace ploverdane_cli {
namespace {

std::string titleSetName(unsigned titleSet, unsigned file, const char* extension)
{
    if (titleSet == 0) return std::string("VIDEO_TS.") + extension;
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02u_%u.%s", titleSet, file, extension);
    return name;
}

} // namespace

std::string ifoName(unsigned titleSet) { return titleSetName(titleSet, 0, "IFO"); }
std::string bupName(unsigned titleSet) { return titleSetName(titleSet, 0, "BUP"); }
std::string vobName(unsigned titleSet, unsigned file) { return titleSetName(titleSet, file, "VOB"); }

} // namespace ploverdane_cli
