// Texts that the host writes into buffers we hand it (file names, temporary
// names). The host may forget the terminator; we never read past the size
// it announced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ploverdane {

// A zero-filled buffer of the host's announced size; no memory raises
// ERR_OUT_OF_MEMORY.
std::vector<char> hostTextBuffer(int32_t bytes);

// The text up to the first zero byte, or the whole buffer if it has none.
std::string textWithin(const std::vector<char>& buffer);

} // namespace ploverdane
