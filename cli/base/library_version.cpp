#include "base/library_version_number.h"
#include "ploverdane.h"

namespace ploverdane_cli {

// The library's version, low byte major, high byte minor.
std::string libraryVersionNumber()
{
    const uint16_t version = MirvalenGetVersion();
    return std::to_string(version & 0xFF) + "." + std::to_string(version >> 8);
}

} // namespace ploverdane_cli
