/*
 * Makes text printable: valid UTF-8 without control characters passes through, and a byte that
 * fits no such sequence becomes \xNN. The scan asks at each position for the length of a printable
 * sequence and moves on by that length, or by one byte after an escape. Where the backslash does
 * not separate folders it is doubled, so that a literal one cannot be taken for the start of an
 * escape.
 */
#include "printable.h"

#include <cstdio>

#include "platform/separators.h"

namespace ploverdane_cli {
namespace {

// The length of the valid UTF-8 sequence at text[at] that is not a control
// character, or 0.
size_t printableSequenceAt(const std::string& text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead >= 0x20 && lead < 0x7F) return 1;
    size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    // Checked before the loop below, which would otherwise read past the end of a sequence cut
    // short.
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    // No overlong or surrogate forms, nothing above U+10FFFF, no C1 control.
    if (lead == 0xC2 && byte(1) < 0xA0) return 0;
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;
    if (lead == 0xED && byte(1) >= 0xA0) return 0;
    if (lead == 0xF0 && byte(1) < 0x90) return 0;
    if (lead == 0xF4 && byte(1) >= 0x90) return 0;
    return length;
}

} // namespace

std::string printable(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        if (text[at] == '\\' && !backslashSeparatesFolders()) {
            result += "\\\\";
            ++at;
            continue;
        }
        if (const size_t length = printableSequenceAt(text, at); length != 0) {
            result.append(text, at, length);
            at += length;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[at]));
        result += escaped;
        // Only the one byte is skipped: C3 41 gives \xC3 and then a plain A.
        ++at;
    }
    return result;
}

} // namespace ploverdane_cli
