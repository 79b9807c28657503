#include "run/run_report.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>

#include "base/command_refusal.h"

namespace ploverdane_cli {
namespace {

// Views into the report: a report of a hundred title sets has thousands of
// lines, and a copy of each costs more than the rest of the parse.
using Line = std::string_view;
using Lines = std::vector<Line>;

constexpr const char* END_LINE = "END Ploverdane";
constexpr Line PATCH_PREFIX = "patch: ";
// Both rules are compared as whole lines, so their lengths, 80 and 27, are what tells the end of
// the modifications from the end of an address table.
const std::string MODIFICATIONS_END(80, '-');
const std::string ADDRESS_TABLE_END(27, '-');

// The argument continues the sentence "the library's report ...", so callers pass a verb phrase.
// Being noreturn, it lets lineIndex end without a return value.
[[noreturn]] void incomplete(const std::string& what)
{
    throw CommandRefusal(CommandErrorCode::REPORT_INCOMPLETE, "the library's report " + what);
}

std::string copyOf(Line line) { return std::string(line); }

Lines linesOf(const std::string& text)
{
    Lines lines;
    lines.reserve(text.size() / 48 + 1); // a table row is 55 bytes
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) end = text.size();
        if (end > start && text[end - 1] == '\r') --end;
        lines.emplace_back(text.data() + start, end - start);
        start = next;
    }
    return lines;
}

size_t lineIndex(const Lines& lines, Line line, size_t from = 0)
{
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i] == line) return i;
    incomplete("has no line \"" + copyOf(line) + "\"");
}

bool startsWith(Line line, Line prefix) { return line.substr(0, prefix.size()) == prefix; }

// The blanks of the C locale, which is the only one the library writes in.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The lines split here have two or four words: more than that counts as
// one more, and is never a line they look for.
constexpr size_t MOST_WORDS = 4;

struct Words {
    Line word[MOST_WORDS];
    size_t count = 0; // MOST_WORDS + 1: more than MOST_WORDS
};

Words wordsOf(Line line)
{
    Words words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        if (i == start) break;
        if (words.count == MOST_WORDS) {
            ++words.count;
            break;
        }
        words.word[words.count++] = line.substr(start, i - start);
    }
    return words;
}

// A number as the log writes it: digits grouped with ".", or a mark.
uint32_t logNumber(Line text)
{
    if (text == "{unknown}") return UNSET_ADDRESS;
    if (text == "{invalid}") return 0; // a 0 where the log allows none
    uint64_t value = 0;
    bool digits = false;
    for (char c : text) {
        if (c == '.') continue;
        if (!isDigit(c)) incomplete("holds \"" + copyOf(text) + "\" where a number belongs");
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > UINT32_MAX) incomplete("holds a number too large for an address: " + copyOf(text));
        digits = true;
    }
    if (!digits) incomplete("holds an empty number");
    return static_cast<uint32_t>(value);
}

// The title set number of one or two digits that follows prefix.
std::optional<unsigned> titleSetAfter(Line text, Line prefix)
{
    if (!startsWith(text, prefix) || text.size() <= prefix.size() || !isDigit(text[prefix.size()])) return std::nullopt;
    unsigned titleSet = static_cast<unsigned>(text[prefix.size()] - '0');
    if (text.size() > prefix.size() + 1 && isDigit(text[prefix.size() + 1]))
        titleSet = titleSet * 10 + static_cast<unsigned>(text[prefix.size() + 1] - '0');
    return titleSet;
}

// The domain a file row belongs to; none for a gap row.
std::optional<unsigned> domainOfRow(Line name)
{
    if (name.size() <= 7) return std::nullopt;
    return domainOfFileName(name);
}

bool endsWith(Line text, Line suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Sizes in sectors of the VOB rows of one mode's file allocation scheme.
// By the row's name, a view into the report.
using VobSizes = std::map<Line, uint32_t, std::less<>>;

VobSizes vobRowSizes(const Lines& lines, const std::string& mode)
{
    const size_t title = lineIndex(lines, "file allocation scheme (" + mode + "):");
    VobSizes sizes;
    // Title, star line, header, rule; the rows end at the rule above the totals.
    for (size_t i = title + 4; i < lines.size() && !startsWith(lines[i], "size:"); ++i) {
        // Only the VOB rows count: the others are passed over unsplit.
        if (lines[i].find(".VOB") == Line::npos) continue;
        const Words row = wordsOf(lines[i]);
        if (row.count != 4 || !domainOfRow(row.word[0])) continue;
        if (row.word[0].size() > 4 && endsWith(row.word[0], ".VOB")) sizes[row.word[0]] = logNumber(row.word[2]);
    }
    return sizes;
}

// Where each address line of the tables goes.
struct AddressField {
    Line label;
    uint32_t DomainAddresses::*field;
};

constexpr AddressField ADDRESS_FIELDS[] = {
    {"VTS_SA", &DomainAddresses::start},
    {"VMG_EA", &DomainAddresses::endAddress},
    {"VTS_EA", &DomainAddresses::endAddress},
    {"VMGI_EA", &DomainAddresses::ifoEndAddress},
    {"VTSI_EA", &DomainAddresses::ifoEndAddress},
    {"VMGM_VOBS_SA", &DomainAddresses::menuVobStart},
    {"VTSM_VOBS_SA", &DomainAddresses::menuVobStart},
    {"VTSTT_VOBS_SA", &DomainAddresses::titleVobStart},
};

// The start/end address table of one mode: domains in their order.
std::vector<std::pair<unsigned, DomainAddresses>> addressTable(const Lines& lines, const std::string& mode)
{
    const size_t title = lineIndex(lines, "start-/end addresses in *.IFO (" + mode + "):");
    std::vector<std::pair<unsigned, DomainAddresses>> domains;
    size_t i = title + 4;
    for (; i < lines.size() && lines[i] != ADDRESS_TABLE_END; ++i) {
        const Line line = lines[i];
        if (startsWith(line, "VMG.")) {
            domains.push_back({0, DomainAddresses{}});
            domains.back().second.start = 0;
            continue;
        }
        if (const std::optional<unsigned> titleSet = titleSetAfter(line, "VTS#")) {
            domains.push_back({*titleSet, DomainAddresses{}});
            continue;
        }
        const Words words = wordsOf(line);
        if (domains.empty() || words.count != 2) incomplete("has an unreadable address line: " + copyOf(line));
        const auto known = std::find_if(std::begin(ADDRESS_FIELDS), std::end(ADDRESS_FIELDS),
                                        [&](const AddressField& field) { return field.label == words.word[0]; });
        if (known == std::end(ADDRESS_FIELDS)) incomplete("has an unknown address line: " + copyOf(line));
        domains.back().second.*(known->field) = logNumber(words.word[1]);
    }
    if (i == lines.size()) incomplete("ends inside an address table");
    if (domains.empty() || domains.front().first != 0) incomplete("has no Video Manager in its address table");
    return domains;
}

// "patch: %s at RBP %ld (%s), old: %s => new: %s"
PatchLine patchLine(Line line)
{
    const size_t at = line.find(" at RBP ");
    const size_t labelStart = line.find(" (", at == Line::npos ? 0 : at);
    const size_t oldStart = line.rfind("), old: ");
    const size_t newStart = line.rfind(" => new: ");
    if (at == Line::npos || labelStart == Line::npos || oldStart == Line::npos || newStart == Line::npos ||
        !(at < labelStart && labelStart < oldStart && oldStart < newStart))
        incomplete("has an unreadable patch line: " + copyOf(line));
    PatchLine patch;
    patch.file = std::string(line.substr(PATCH_PREFIX.size(), at - PATCH_PREFIX.size()));
    const Line offset = line.substr(at + 8, labelStart - at - 8);
    if (offset.empty() || !std::all_of(offset.begin(), offset.end(), isDigit))
        incomplete("has an unreadable patch offset: " + copyOf(line));
    patch.offset = logNumber(offset);
    patch.label = std::string(line.substr(labelStart + 2, oldStart - labelStart - 2));
    patch.oldValue = logNumber(line.substr(oldStart + 8, newStart - oldStart - 8));
    patch.newValue = logNumber(line.substr(newStart + 9));
    return patch;
}

std::vector<PatchLine> patchLines(const Lines& lines)
{
    const size_t title = lineIndex(lines, "modifications:");
    const size_t end = lineIndex(lines, MODIFICATIONS_END, title);
    std::vector<PatchLine> patches;
    for (size_t i = title + 2; i < end; ++i) {
        if (lines[i] == "none" && patches.empty() && i + 1 == end) break;
        if (!startsWith(lines[i], PATCH_PREFIX))
            incomplete("has an unexpected line among its changes: " + copyOf(lines[i]));
        patches.push_back(patchLine(lines[i]));
    }
    return patches;
}

// From the star line above a table's title to the empty line after it:
// one stretch of the report, as the lines are views into it.
Line tableText(const Lines& lines, const std::string& title)
{
    const size_t at = lineIndex(lines, title);
    const size_t first = at == 0 ? 0 : at - 1;
    size_t last = first;
    while (last + 1 < lines.size() && !lines[last + 1].empty()) ++last;
    return Line(lines[first].data(),
                static_cast<size_t>(lines[last].data() + lines[last].size() - lines[first].data()));
}

// Each table's lines as the report has them, but with "\n" line ends.
std::string allTables(const Lines& lines)
{
    std::vector<Line> tables;
    for (const char* mode : {"original", "patched"}) {
        tables.push_back(tableText(lines, std::string("file allocation scheme (") + mode + "):"));
        tables.push_back(tableText(lines, std::string("start-/end addresses in *.IFO (") + mode + "):"));
    }
    size_t bytes = 0;
    for (const Line table : tables) bytes += table.size() + 2;
    std::string text;
    text.reserve(bytes);
    for (const Line table : tables) {
        for (size_t from = 0; from < table.size();) {
            const size_t lineEnd = std::min(table.find("\r\n", from), table.size());
            text.append(table.data() + from, lineEnd - from);
            from = lineEnd + 1; // past the "\r", onto its "\n"
        }
        text += "\n\n";
    }
    return text;
}

std::string domainStem(unsigned titleSet)
{
    if (titleSet == 0) return "VIDEO_TS";
    char stem[16];
    std::snprintf(stem, sizeof stem, "VTS_%02u", titleSet);
    return stem;
}

// The files of a present domain, their sizes as measured: the IFO's from
// its computed end address, the VOBs' from the rows, the BUP's from what is
// left of the computed domain size.
std::vector<MeasuredFile> measuredFiles(const DomainReport& domain, const VobSizes& vobs)
{
    const std::string stem = domainStem(domain.titleSet);
    const std::string ifoStem = domain.titleSet == 0 ? stem : stem + "_0";
    std::optional<uint32_t> recorded;
    if (domain.recorded.ifoEndAddress != UNSET_ADDRESS) recorded = domain.recorded.ifoEndAddress + 1;
    const uint32_t ifoSectors = domain.computed.ifoEndAddress + 1;
    std::vector<MeasuredFile> files{{ifoStem + ".IFO", ifoSectors, recorded}};
    uint64_t used = ifoSectors;
    if (domain.computed.menuVobStart != 0) {
        const auto menu = vobs.find(ifoStem + ".VOB");
        if (menu == vobs.end()) incomplete("has no row for " + ifoStem + ".VOB");
        files.push_back({std::string(menu->first), menu->second, std::nullopt});
        used += menu->second;
    }
    for (unsigned k = 1; domain.titleSet != 0 && k <= 9; ++k) {
        const auto vob = vobs.find(stem + "_" + std::to_string(k) + ".VOB");
        if (vob == vobs.end()) break;
        files.push_back({std::string(vob->first), vob->second, std::nullopt});
        used += vob->second;
    }
    const uint64_t total = uint64_t{domain.computed.endAddress} + 1;
    if (used >= total) incomplete("leaves no room for " + ifoStem + ".BUP");
    files.push_back({ifoStem + ".BUP", static_cast<uint32_t>(total - used), recorded});
    return files;
}

std::vector<DomainReport> domainReports(const Lines& lines)
{
    const auto recorded = addressTable(lines, "original");
    const auto computed = addressTable(lines, "patched");
    if (recorded.size() != computed.size()) incomplete("lists other domains as patched than as found");
    const VobSizes vobs = vobRowSizes(lines, "patched");
    std::vector<DomainReport> domains;
    for (size_t i = 0; i < recorded.size(); ++i) {
        // Holding both tables to the order 0, 1, 2, ... makes a domain's index in the result equal
        // to its title set number.
        if (recorded[i].first != computed[i].first || recorded[i].first != i)
            incomplete("lists its domains out of order");
        DomainReport domain;
        domain.titleSet = recorded[i].first;
        domain.recorded = recorded[i].second;
        domain.computed = computed[i].second;
        // A title set that took no part keeps its computed addresses unset.
        domain.present = domain.computed.ifoEndAddress != UNSET_ADDRESS;
        if (domain.present) {
            if (domain.computed.endAddress == UNSET_ADDRESS || domain.computed.start == UNSET_ADDRESS)
                incomplete("lacks a computed address of " + domainStem(domain.titleSet));
            // Called only for a present domain whose end address is known, because measuredFiles
            // adds 1 to the computed addresses without testing them for UNSET_ADDRESS.
            domain.files = measuredFiles(domain, vobs);
        }
        domains.push_back(std::move(domain));
    }
    return domains;
}

bool endsWithEndLine(const Lines& lines)
{
    // Empty lines after the END line are allowed; a log with nothing but empty lines gives false.
    size_t last = lines.size();
    while (last > 0 && lines[last - 1].empty()) --last;
    return last > 0 && lines[last - 1] == END_LINE;
}

void checkEnding(const Lines& lines)
{
    if (!endsWithEndLine(lines)) incomplete("does not end with its END line");
    const size_t result = lineIndex(lines, "result:");
    if (result + 1 >= lines.size() || lines[result + 1] != "  succeeded.") incomplete("does not say the run succeeded");
}

} // namespace

std::optional<unsigned> domainOfFileName(std::string_view upperName)
{
    if (startsWith(upperName, "VIDEO_TS.")) return 0;
    return titleSetAfter(upperName, "VTS_");
}

// Widened to 64 bits before the addition, so the largest 32-bit address cannot wrap to 0.
uint64_t DomainReport::sectors() const { return present ? uint64_t{computed.endAddress} + 1 : 0; }

std::optional<uint64_t> DomainReport::recordedSectors() const
{
    if (recorded.endAddress == UNSET_ADDRESS) return std::nullopt;
    return uint64_t{recorded.endAddress} + 1;
}

// Its last line that is not empty, as linesOf splits them: every run asks
// this of its report, which need not be split into its thousands of lines
// for it.
bool reportEndsWithEndLine(const std::string& log)
{
    for (size_t end = log.size();;) {
        const size_t newline = end == 0 ? std::string::npos : log.rfind('\n', end - 1);
        const size_t start = newline == std::string::npos ? 0 : newline + 1;
        std::string_view line(log.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) return line == END_LINE;
        if (newline == std::string::npos) return false;
        end = newline;
    }
}

RunReport parseRunReport(const std::string& log, bool withTables)
{
    const Lines lines = linesOf(log);
    checkEnding(lines);
    RunReport report;
    report.domains = domainReports(lines);
    report.patches = patchLines(lines);
    if (withTables) report.tables = allTables(lines);
    return report;
}

} // namespace ploverdane_cli
