// The one number style of the screen: digits grouped in threes with a
// narrow no-break space (U+202F) once a number has five digits or more, as
// the ISO convention has it, and sizes in KiB, MiB or GiB with one decimal.
// The library's log keeps its own style.
#pragma once

#include <cstdint>
#include <string>

namespace ploverdane_cli {

std::string screenNumber(uint64_t value);

// "512 bytes", "14.0 KiB", "1.5 MiB", "4.4 GiB".
std::string screenSize(uint64_t bytes);

// "1 sector", "26 sectors".
std::string sectorCount(uint64_t sectors);

} // namespace ploverdane_cli
