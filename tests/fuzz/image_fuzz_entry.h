// One fuzz input of the image code: the bytes are a disc image, written to
// a file (libdvdread opens images by path), then read as check reads one:
// the file systems (libdvdread's UDF in a child process, the ISO 9660
// records), the IFO and BUP files, and the player's walk of every address
// with its navigation packs. The same bytes are also read as the answer of
// the UDF reader's child. Shared by the libFuzzer target and the test that replays the
// kept regressions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace ploverdane_fuzz {

// What broke a rule: anything but a clean reading or a HostError. Empty
// when the input kept every rule.
std::string runImageFuzzInput(const uint8_t* data, std::size_t size, const std::filesystem::path& imageFile);

} // namespace ploverdane_fuzz
