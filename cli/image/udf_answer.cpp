#include "image/udf_answer.h"

#include <cstdint>

namespace ploverdane_cli {
namespace {

constexpr const char* FIRST_LINE = "ploverdane-udf-files 1";
constexpr const char* LAST_LINE = "end";
constexpr const char* FILE_WORD = "file ";
constexpr const char* MESSAGE_WORD = "message ";
constexpr uint64_t MAX_FIELD = UINT32_MAX;
constexpr size_t MAX_DIGITS = 10;

bool startsWith(const std::string& line, const char* word) { return line.rfind(word, 0) == 0; }

// Plain decimal: digits only, no sign, no leading zero, at most MAX_FIELD.
std::optional<uint64_t> fieldOf(const std::string& text)
{
    if (text.empty() || text.size() > MAX_DIGITS || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > MAX_FIELD) return std::nullopt;
    return value;
}

// "NAME SECTOR BYTES" after the word.
bool readFileLine(const std::string& rest, UdfFiles& found)
{
    const size_t first = rest.find(' ');
    if (first == std::string::npos) return false;
    const size_t second = rest.find(' ', first + 1);
    if (second == std::string::npos) return false;
    const std::string name = rest.substr(0, first);
    const std::optional<uint64_t> sector = fieldOf(rest.substr(first + 1, second - first - 1));
    const std::optional<uint64_t> bytes = fieldOf(rest.substr(second + 1));
    if (!isPlayerFileName(name) || found.files.count(name) != 0 || !sector || *sector == 0 || !bytes) return false;
    found.files[name] = ImageFile{*sector, *bytes};
    return true;
}

bool readMessageLine(const std::string& text, UdfFiles& found)
{
    if (found.messages.size() >= MAX_UDF_MESSAGES || text.size() > MAX_UDF_MESSAGE_BYTES) return false;
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return false;
    found.messages.push_back(text);
    return true;
}

bool readLine(const std::string& line, UdfFiles& found)
{
    if (startsWith(line, FILE_WORD)) return readFileLine(line.substr(std::char_traits<char>::length(FILE_WORD)), found);
    if (startsWith(line, MESSAGE_WORD))
        return readMessageLine(line.substr(std::char_traits<char>::length(MESSAGE_WORD)), found);
    return false;
}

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
    UdfFiles found;
    bool first = true;
    for (size_t at = 0; at < answer.size();) {
        const size_t end = answer.find('\n', at);
        if (end == std::string::npos) return std::nullopt;
        const std::string line = answer.substr(at, end - at);
        at = end + 1;
        if (first) {
            if (line != FIRST_LINE) return std::nullopt;
            first = false;
        } else if (line == LAST_LINE) {
            if (at != answer.size()) return std::nullopt;
            return found;
        } else if (!readLine(line, found)) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace ploverdane_cli
