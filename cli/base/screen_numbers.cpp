/*
 * Turns counts and byte sizes into screen text. Sector counts and sizes under 1024 bytes are
 * grouped by screenNumber; larger sizes go through snprintf and stay ungrouped.
 */
#include "base/screen_numbers.h"

#include <cstdio>

namespace ploverdane_cli {
namespace {

constexpr const char* GROUP_SEPARATOR = "\u202F";
constexpr size_t UNGROUPED_DIGITS = 4;

} // namespace

std::string screenNumber(uint64_t value)
{
    const std::string digits = std::to_string(value);
    if (digits.size() <= UNGROUPED_DIGITS) return digits;
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes in wherever a multiple of three digits is left: 12345 breaks at i = 2,
        // with 3 left. Skipping i = 0 keeps 123456 from starting with one.
        if (i != 0 && (digits.size() - i) % 3 == 0) grouped += GROUP_SEPARATOR;
        grouped += digits[i];
    }
    return grouped;
}

std::string screenSize(uint64_t bytes)
{
    static const char* const UNITS[] = {"KiB", "MiB", "GiB"};
    if (bytes < 1024) return screenNumber(bytes) + (bytes == 1 ? " byte" : " bytes");
    double value = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    // Rounded to one decimal first, so that 1023.96 KiB reads 1.0 MiB.
    while (unit + 1 < sizeof UNITS / sizeof UNITS[0] && value >= 1023.95) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    // GiB is the last unit, so 2048 GiB prints as "2048.0 GiB".
    std::snprintf(text, sizeof text, "%.1f %s", value, UNITS[unit]);
    return text;
}

std::string sectorCount(uint64_t sectors) { return screenNumber(sectors) + (sectors == 1 ? " sector" : " sectors"); }

} // namespace ploverdane_cli
