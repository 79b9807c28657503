/*
 * Checks one UTF-8 sequence at a time, lead byte first, and writes single bytes in hexadecimal.
 */
#include "screen/utf8.h"

#include <cstdint>
#include <cstdio>

namespace ploverdane_cli {

size_t utf8SequenceAt(const std::string& text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    uint32_t point = 0;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, point = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, point = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, point = lead & 0x07;
    else return 0;
    // Tested before any continuation byte is read, so a sequence cut off by the end of the text
    // gives 0.
    if (at + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) return 0;
        point = point << 6 | (byte(at + k) & 0x3F);
    }
    static const uint32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
    // E0 80 80 decodes to 0, below the 0x800 that three bytes must reach, so it is refused as
    // overlong.
    if (point < SMALLEST[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return 0;
    return length;
}

void appendEscapedByte(std::string& text, unsigned char byte)
{
    char escaped[5];
    // The byte is unsigned, so %02X gives exactly two digits, and the five chars hold them with
    // the prefix and the final null.
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    text += escaped;
}

} // namespace ploverdane_cli
