#include "run/run_report.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <string_view>

#include "base/command_refusal.h"

namespace ploverdane_cli {
namespace {

using Lines = std::vector<std::string>;

constexpr const char* END_LINE = "END Ploverdane";
constexpr const char* PATCH_PREFIX = "patch: ";
const std::string MODIFICATIONS_END(80, '-');
const std::string ADDRESS_TABLE_END(27, '-');

[[noreturn]] void incomplete(const std::string& what)
{
    throw CommandRefusal(CommandErrorCode::REPORT_INCOMPLETE, "the library's report " + what);
}

// Split by hand: a report of a hundred title sets has thousands of lines,
// and a stream per line costs more than the rest of the parse.
Lines linesOf(const std::string& text)
{
    Lines lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) end = text.size();
        if (end > start && text[end - 1] == '\r') --end;
        lines.emplace_back(text, start, end - start);
        start = next;
    }
    return lines;
}

size_t lineIndex(const Lines& lines, const std::string& line, size_t from = 0)
{
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i] == line) return i;
    incomplete("has no line \"" + line + "\"");
}

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::vector<std::string> wordsOf(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        if (i > start) words.emplace_back(line, start, i - start);
    }
    return words;
}

// A number as the log writes it: digits grouped with ".", or a mark.
uint32_t logNumber(const std::string& text)
{
    if (text == "{unknown}") return UNSET_ADDRESS;
    if (text == "{invalid}") return 0; // a 0 where the log allows none
    uint64_t value = 0;
    bool digits = false;
    for (char c : text) {
        if (c == '.') continue;
        if (c < '0' || c > '9') incomplete("holds \"" + text + "\" where a number belongs");
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > UINT32_MAX) incomplete("holds a number too large for an address: " + text);
        digits = true;
    }
    if (!digits) incomplete("holds an empty number");
    return static_cast<uint32_t>(value);
}

// The domain a file row belongs to: 0 for VIDEO_TS.*, t for VTS_tt_*; none
// for a gap row.
std::optional<unsigned> domainOfRow(const std::string& name)
{
    if (name.rfind("VIDEO_TS.", 0) == 0) return 0;
    unsigned titleSet = 0;
    if (name.size() > 7 && std::sscanf(name.c_str(), "VTS_%2u_", &titleSet) == 1) return titleSet;
    return std::nullopt;
}

// Sizes in sectors of the VOB rows of one mode's file allocation scheme.
using VobSizes = std::map<std::string, uint32_t>;

VobSizes vobRowSizes(const Lines& lines, const std::string& mode)
{
    const size_t title = lineIndex(lines, "file allocation scheme (" + mode + "):");
    VobSizes sizes;
    // Title, star line, header, rule; the rows end at the rule above the totals.
    for (size_t i = title + 4; i < lines.size() && lines[i].rfind("size:", 0) != 0; ++i) {
        // Only the VOB rows count: the others are passed over unsplit.
        if (lines[i].find(".VOB") == std::string::npos) continue;
        const std::vector<std::string> row = wordsOf(lines[i]);
        if (row.size() != 4 || !domainOfRow(row[0])) continue;
        if (row[0].size() > 4 && row[0].compare(row[0].size() - 4, 4, ".VOB") == 0) sizes[row[0]] = logNumber(row[2]);
    }
    return sizes;
}

// The start/end address table of one mode: domains in their order.
std::vector<std::pair<unsigned, DomainAddresses>> addressTable(const Lines& lines, const std::string& mode)
{
    const size_t title = lineIndex(lines, "start-/end addresses in *.IFO (" + mode + "):");
    std::vector<std::pair<unsigned, DomainAddresses>> domains;
    size_t i = title + 4;
    for (; i < lines.size() && lines[i] != ADDRESS_TABLE_END; ++i) {
        const std::string& line = lines[i];
        unsigned titleSet = 0;
        if (line.rfind("VMG.", 0) == 0) {
            domains.push_back({0, DomainAddresses{}});
            domains.back().second.start = 0;
            continue;
        }
        if (line.rfind("VTS#", 0) == 0 && std::sscanf(line.c_str(), "VTS#%2u", &titleSet) == 1) {
            domains.push_back({titleSet, DomainAddresses{}});
            continue;
        }
        const std::vector<std::string> words = wordsOf(line);
        if (domains.empty() || words.size() != 2) incomplete("has an unreadable address line: " + line);
        DomainAddresses& addresses = domains.back().second;
        static const std::map<std::string, uint32_t DomainAddresses::*> FIELDS = {
            {"VTS_SA", &DomainAddresses::start},
            {"VMG_EA", &DomainAddresses::endAddress},
            {"VTS_EA", &DomainAddresses::endAddress},
            {"VMGI_EA", &DomainAddresses::ifoEndAddress},
            {"VTSI_EA", &DomainAddresses::ifoEndAddress},
            {"VMGM_VOBS_SA", &DomainAddresses::menuVobStart},
            {"VTSM_VOBS_SA", &DomainAddresses::menuVobStart},
            {"VTSTT_VOBS_SA", &DomainAddresses::titleVobStart},
        };
        const auto field = FIELDS.find(words[0]);
        if (field == FIELDS.end()) incomplete("has an unknown address line: " + line);
        addresses.*(field->second) = logNumber(words[1]);
    }
    if (i == lines.size()) incomplete("ends inside an address table");
    if (domains.empty() || domains.front().first != 0) incomplete("has no Video Manager in its address table");
    return domains;
}

// "patch: %s at RBP %ld (%s), old: %s => new: %s"
PatchLine patchLine(const std::string& line)
{
    const size_t at = line.find(" at RBP ");
    const size_t labelStart = line.find(" (", at == std::string::npos ? 0 : at);
    const size_t oldStart = line.rfind("), old: ");
    const size_t newStart = line.rfind(" => new: ");
    if (at == std::string::npos || labelStart == std::string::npos || oldStart == std::string::npos ||
        newStart == std::string::npos || !(at < labelStart && labelStart < oldStart && oldStart < newStart))
        incomplete("has an unreadable patch line: " + line);
    PatchLine patch;
    patch.file = line.substr(std::string(PATCH_PREFIX).size(), at - std::string(PATCH_PREFIX).size());
    const std::string offset = line.substr(at + 8, labelStart - at - 8);
    if (offset.empty() || offset.find_first_not_of("0123456789") != std::string::npos)
        incomplete("has an unreadable patch offset: " + line);
    patch.offset = logNumber(offset);
    patch.label = line.substr(labelStart + 2, oldStart - labelStart - 2);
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
        if (lines[i].rfind(PATCH_PREFIX, 0) != 0) incomplete("has an unexpected line among its changes: " + lines[i]);
        patches.push_back(patchLine(lines[i]));
    }
    return patches;
}

// From the star line above a table's title to the empty line after it.
std::string tableText(const Lines& lines, const std::string& title)
{
    const size_t at = lineIndex(lines, title);
    std::string text;
    for (size_t i = at == 0 ? 0 : at - 1; i < lines.size() && !lines[i].empty(); ++i) text += lines[i] + '\n';
    return text;
}

std::string allTables(const Lines& lines)
{
    std::string text;
    for (const char* mode : {"original", "patched"}) {
        text += tableText(lines, std::string("file allocation scheme (") + mode + "):") + '\n';
        text += tableText(lines, std::string("start-/end addresses in *.IFO (") + mode + "):") + '\n';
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
        files.push_back({menu->first, menu->second, std::nullopt});
        used += menu->second;
    }
    for (unsigned k = 1; domain.titleSet != 0 && k <= 9; ++k) {
        const auto vob = vobs.find(stem + "_" + std::to_string(k) + ".VOB");
        if (vob == vobs.end()) break;
        files.push_back({vob->first, vob->second, std::nullopt});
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
            domain.files = measuredFiles(domain, vobs);
        }
        domains.push_back(std::move(domain));
    }
    return domains;
}

bool endsWithEndLine(const Lines& lines)
{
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

RunReport parseRunReport(const std::string& log)
{
    const Lines lines = linesOf(log);
    checkEnding(lines);
    RunReport report;
    report.domains = domainReports(lines);
    report.patches = patchLines(lines);
    report.tables = allTables(lines);
    return report;
}

} // namespace ploverdane_cli
