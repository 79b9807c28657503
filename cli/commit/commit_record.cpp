/*
 * Turns a commit record into text and back, and reads the one in a folder. What formatCommitRecord
 * writes must stay in step with what parseCommitRecord accepts, down to the order of lines and the
 * single blanks between fields. Parsing is strict: one bad line rejects the whole text instead of
 * yielding a shorter record. readCommitRecord lets readOwnFile judge the file first and parses
 * only what that accepts; a refusal by either becomes UNTRUSTED with a reason.
 */
#include "commit/commit_record.h"

#include <cctype>
#include <sstream>

#include "base/host_error.h"
#include "platform/own_file.h"
#include "platform/sha256.h"

namespace ploverdane_cli {
namespace {

const std::string FIRST_LINE = "ploverdane-commit 1";
const std::string LAST_LINE = "end";
const std::string READ_ONLY_LINE = "read-only";
const std::string BACKUP_WORD = "backup ";
// Far more than 2 * 100 files of the set need.
constexpr size_t LARGEST_RECORD = 256 * 1024;

bool isDigest(const std::string& text)
{
    if (text.size() != 64) return false;
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c))) return false;
    return true;
}

bool isDecimal(const std::string& text)
{
    // Nineteen digits reach at most 9999999999999999999, below the 64-bit limit of about 1.8e19,
    // so std::stoull in parseDigestLine cannot overflow and throw.
    if (text.empty() || text.size() > 19) return false;
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// "old 12288 <digest>" with the given first word.
bool parseDigestLine(const std::string& line, const std::string& word, ContentDigest& digest)
{
    std::istringstream fields(line);
    std::string first, size, sha256, more;
    if (!(fields >> first >> size >> sha256) || (fields >> more)) return false;
    if (first != word || !isDecimal(size) || !isDigest(sha256)) return false;
    // The stream skips any run of blanks, so the line is rebuilt to catch what it forgave: two
    // spaces after "old" give the same three fields but differ here.
    if (line != first + " " + size + " " + sha256) return false;
    digest = {std::stoull(size), sha256};
    return true;
}

std::string digestLine(const std::string& word, const ContentDigest& digest)
{
    return word + " " + std::to_string(digest.size) + " " + digest.sha256 + "\n";
}

} // namespace

const char* const COMMIT_RECORD_NAME = ".ploverdane-commit";

ContentDigest digestOf(const std::vector<uint8_t>& content)
{
    return {content.size(), sha256Hex(content.data(), content.size())};
}

// The pointer leads into files, so it holds only until that vector changes or the record goes
// away.
const RecordedFile* CommitRecord::find(const std::string& name) const
{
    for (const RecordedFile& file : files)
        if (file.name == name) return &file;
    return nullptr;
}

std::string formatCommitRecord(const CommitRecord& record)
{
    std::string text = FIRST_LINE + "\n";
    if (record.backup) text += BACKUP_WORD + record.backup->u8string() + "\n";
    for (const RecordedFile& file : record.files)
        text += "file " + file.name + "\n" + digestLine("old", file.old) + digestLine("new", file.replaced) +
            (file.readOnly ? READ_ONLY_LINE + "\n" : "");
    return text + LAST_LINE + "\n";
}

std::optional<CommitRecord> parseCommitRecord(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // Every line, the last one included, ends in "\n".
    if (start != text.size() || lines.size() < 2 || lines.front() != FIRST_LINE || lines.back() != LAST_LINE)
        return std::nullopt;
    CommitRecord record;
    size_t first = 1;
    if (lines[1].compare(0, BACKUP_WORD.size(), BACKUP_WORD) == 0) {
        const std::filesystem::path backup = std::filesystem::u8path(lines[1].substr(BACKUP_WORD.size()));
        if (!backup.is_absolute() || backup.filename().empty()) return std::nullopt;
        record.backup = backup;
        first = 2;
    }
    // The condition stops at the closing line. With one file and no backup there are five lines: i
    // is 1, the group fills 1 to 3, lines[4] is the closing line, and i becomes 4, which ends the
    // loop.
    for (size_t i = first; i + 1 < lines.size(); i += 3) {
        // At least the closing line must follow the group's three, which also keeps the look at
        // lines[i + 3] below in range.
        if (i + 3 >= lines.size()) return std::nullopt;
        RecordedFile file;
        const std::string& nameLine = lines[i];
        if (nameLine.compare(0, 5, "file ") != 0 || nameLine.size() == 5) return std::nullopt;
        file.name = nameLine.substr(5);
        // A separator could lead out of the folder, and a second entry for a name would be hidden
        // behind the first one find returns.
        if (file.name.find('/') != std::string::npos || file.name.find('\\') != std::string::npos ||
            record.find(file.name) != nullptr)
            return std::nullopt;
        if (!parseDigestLine(lines[i + 1], "old", file.old) || !parseDigestLine(lines[i + 2], "new", file.replaced))
            return std::nullopt;
        file.readOnly = lines[i + 3] == READ_ONLY_LINE;
        // The optional fourth line needs one step more than the loop's three.
        if (file.readOnly) ++i;
        record.files.push_back(file);
    }
    return record;
}

FolderRecord readCommitRecord(const std::filesystem::path& folder)
{
    const OwnFileRead read = readOwnFile(folder, COMMIT_RECORD_NAME, LARGEST_RECORD);
    FolderRecord result;
    switch (read.state) {
    case OwnFileRead::State::ABSENT: return result;
    case OwnFileRead::State::NOT_OURS:
        result.state = FolderRecord::State::UNTRUSTED;
        result.why = read.why;
        return result;
    case OwnFileRead::State::READ: break;
    }
    const std::optional<CommitRecord> record = parseCommitRecord(read.content);
    if (!record) {
        result.state = FolderRecord::State::UNTRUSTED;
        result.why = "it is not a whole commit record";
        return result;
    }
    result.state = FolderRecord::State::TRUSTED;
    result.record = *record;
    return result;
}

} // namespace ploverdane_cli
