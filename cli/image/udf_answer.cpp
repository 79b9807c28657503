/*
 * Writes the UDF files and the reader's messages as lines of text, and reads such text back.
 * udfAnswerText puts the files and then the messages between a first and a last line.
 * parseUdfAnswer takes the answer whole or not at all: one bad line makes it nullopt. Both sides
 * share the constants below, so a change of the format must fit both.
 */
#include "image/udf_answer.h"

#include <cstdint>
#include <string_view>

namespace ploverdane_cli {
namespace {

constexpr const char* FIRST_LINE = "ploverdane-udf-files 1";
constexpr const char* LAST_LINE = "end";
constexpr const char* FILE_WORD = "file ";
constexpr const char* MESSAGE_WORD = "message ";
constexpr uint64_t MAX_FIELD = UINT32_MAX;
// UINT32_MAX, 4294967295, has ten digits; the limit also keeps the 64-bit sum in fieldOf from
// overflowing.
constexpr size_t MAX_DIGITS = 10;

// The answer is read without a copy of its lines: a thousand lines of a
// set of 99 title sets, read twice a check.
bool startsWith(std::string_view line, std::string_view word) { return line.substr(0, word.size()) == word; }

// Plain decimal: digits only, no sign, no leading zero, at most MAX_FIELD.
std::optional<uint64_t> fieldOf(std::string_view text)
{
    if (text.empty() || text.size() > MAX_DIGITS || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    // 4294967296 has ten digits too and passes the length test, so the value itself is checked.
    if (value > MAX_FIELD) return std::nullopt;
    return value;
}

// False for a name given before. The answer lists names in order, as
// udfAnswerText writes them, so each goes at the end.
bool addFile(UdfFiles& found, std::string_view name, const ImageFile& file)
{
    // A name out of order, such as VIDEO_TS.IFO after VTS_01_0.IFO, is still taken; only a
    // repeated one returns false.
    if (!found.files.empty() && std::string_view(found.files.rbegin()->first) >= name)
        return found.files.try_emplace(std::string(name), file).second;
    found.files.emplace_hint(found.files.end(), std::string(name), file);
    return true;
}

// "NAME SECTOR BYTES" after the word.
bool readFileLine(std::string_view rest, UdfFiles& found)
{
    const size_t first = rest.find(' ');
    if (first == std::string_view::npos) return false;
    const size_t second = rest.find(' ', first + 1);
    if (second == std::string_view::npos) return false;
    const std::string_view name = rest.substr(0, first);
    const std::optional<uint64_t> sector = fieldOf(rest.substr(first + 1, second - first - 1));
    const std::optional<uint64_t> bytes = fieldOf(rest.substr(second + 1));
    // A file with 0 bytes is allowed, a file at sector 0 is not. A third space ends up in the
    // bytes field, where fieldOf refuses it.
    if (!isPlayerFileName(name) || !sector || *sector == 0 || !bytes) return false;
    return addFile(found, name, ImageFile{*sector, *bytes});
}

bool readMessageLine(std::string_view text, UdfFiles& found)
{
    if (found.messages.size() >= MAX_UDF_MESSAGES || text.size() > MAX_UDF_MESSAGE_BYTES) return false;
    // Read as unsigned, bytes from 0x80 up, as in UTF-8 text, are not mistaken for control
    // characters.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return false;
    found.messages.emplace_back(text);
    return true;
}

bool readLine(std::string_view line, UdfFiles& found)
{
    if (startsWith(line, FILE_WORD)) return readFileLine(line.substr(std::char_traits<char>::length(FILE_WORD)), found);
    if (startsWith(line, MESSAGE_WORD))
        return readMessageLine(line.substr(std::char_traits<char>::length(MESSAGE_WORD)), found);
    return false;
}

// Makes a message fit what readMessageLine accepts. A line break left in "a\nend" would end the
// answer early.
std::string printable(std::string text)
{
    if (text.size() > MAX_UDF_MESSAGE_BYTES) text.resize(MAX_UDF_MESSAGE_BYTES);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return text;
}

} // namespace

std::string udfAnswerText(const UdfFiles& found)
{
    std::string answer = std::string(FIRST_LINE) + "\n";
    for (const auto& [name, file] : found.files)
        answer += FILE_WORD + name + " " + std::to_string(file.sector) + " " + std::to_string(file.bytes) + "\n";
    size_t messages = 0;
    for (const std::string& message : found.messages)
        if (messages++ < MAX_UDF_MESSAGES) answer += MESSAGE_WORD + printable(message) + "\n";
    return answer + LAST_LINE + "\n";
}

std::optional<UdfFiles> parseUdfAnswer(const std::string& answer)
{
    if (answer.size() > MAX_UDF_ANSWER_BYTES) return std::nullopt;
    const std::string_view text(answer);
    UdfFiles found;
    bool first = true;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        // Text without a closing line break was cut off in the middle of a line.
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (first) {
            if (line != FIRST_LINE) return std::nullopt;
            first = false;
        } else if (line == LAST_LINE) {
            if (at != text.size()) return std::nullopt;
            return found;
        } else if (!readLine(line, found)) {
            return std::nullopt;
        }
    }
    // Reached by an empty answer or one that stops before the last line, so a shortened list is
    // not taken for a complete one.
    return std::nullopt;
}

} // namespace ploverdane_cli
