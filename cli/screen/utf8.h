// UTF-8 as the names of files may or may not hold it.
#pragma once

#include <cstddef>
#include <string>

namespace ploverdane_cli {

// The length of the valid UTF-8 sequence at text[at] (no overlong forms,
// no surrogates, nothing above U+10FFFF), or 0 when none starts there.
size_t utf8SequenceAt(const std::string& text, size_t at);

// How a byte that cannot be shown as it is gets written: \xHH.
void appendEscapedByte(std::string& text, unsigned char byte);

} // namespace ploverdane_cli
