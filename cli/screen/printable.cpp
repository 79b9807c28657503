#include "screen/printable.h"

#include "platform/separators.h"
#include "screen/utf8.h"

namespace ploverdane_cli {
namespace {

// The length of the valid UTF-8 sequence at text[at] that is not a control
// character (C0, DEL, or C1: U+0080 to U+009F), or 0.
size_t printableSequenceAt(const std::string& text, size_t at)
{
    const size_t length = utf8SequenceAt(text, at);
    const auto lead = static_cast<unsigned char>(text[at]);
    if (length == 1) return lead >= 0x20 && lead < 0x7F ? 1 : 0;
    if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) return 0;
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
        appendEscapedByte(result, static_cast<unsigned char>(text[at]));
        ++at;
    }
    return result;
}

} // namespace ploverdane_cli
