/*
 * Prints a run's report as plain text: where each domain is recorded and where a fix puts it, why
 * it stands there, which fields change, and the warnings about BUP files. printDomains takes its
 * reasons from explainSet and turns each Diagnosis into a phrase, while printChanges sets the
 * lines of changeLines in two aligned columns. An empty fixName marks a consistent set, for which
 * reasons and file lists are left out.
 */
#include "screen/words_report.h"

#include <set>

#include "base/screen_numbers.h"
#include "screen/printable.h"
#include "screen/set_explanation.h"

namespace ploverdane_cli {
namespace {

bool isSet(uint32_t address) { return address != UNSET_ADDRESS; }

std::string domainName(unsigned titleSet)
{
    return titleSet == 0 ? "the Video Manager" : "title set " + std::to_string(titleSet);
}

// The name at the start of a domain's line.
std::string domainLabel(unsigned titleSet)
{
    return titleSet == 0 ? "Video Manager" : "Title set " + std::to_string(titleSet);
}

// The last sector is included: 12 sectors from 32 read as 32 to 43. sectors must be at least 1, or
// the end would fall before the start.
std::string span(uint64_t first, uint64_t sectors)
{
    return "sectors " + screenNumber(first) + " to " + screenNumber(first + sectors - 1);
}

std::string sizeText(uint64_t sectors) { return sectorCount(sectors) + ", " + screenSize(sectors * SECTOR_BYTES); }

// "title 3", "titles 4 and 5", "titles 1, 2 and 3".
std::string titleList(const std::vector<unsigned>& titles)
{
    std::string text = titles.size() == 1 ? "title " : "titles ";
    for (size_t i = 0; i < titles.size(); ++i) {
        if (i != 0) text += i + 1 == titles.size() ? " and " : ", ";
        text += std::to_string(titles[i]);
    }
    return text;
}

// Where the IFO files place the domain, and where a fix puts it (none
// when fixName is empty).
std::string placeText(const DomainReport& domain, const std::string& fixName)
{
    if (!domain.present) return "none of its files is in the folder; " + fixName + " gives it no room";
    const uint64_t sectors = domain.sectors();
    const std::optional<uint64_t> recorded = domain.recordedSectors();
    const uint32_t start = domain.recorded.start;
    std::string text;
    if (!isSet(start)) text = "no place recorded; its files take " + sizeText(sectors);
    else if (!recorded)
        text = "at sector " + screenNumber(start) + ", its IFO records no end; its files take " + sizeText(sectors);
    else if (*recorded == sectors) text = span(start, sectors) + " (" + sizeText(sectors) + ")";
    else
        text = span(start, *recorded) + " (" + sectorCount(*recorded) + " as recorded; its files take " +
            sizeText(sectors) + ")";
    if (fixName.empty()) return text;
    // An unchanged start is not enough to stay, since the length must match too. A domain recorded
    // at 32 with 11 sectors whose files now take 12 is said to be put at sectors 32 to 43, even if
    // 32 is also the computed start.
    const bool stays = isSet(start) && recorded && *recorded == sectors && start == domain.computed.start;
    return text + "; " + fixName + (stays ? " keeps it there" : " puts it at " + span(domain.computed.start, sectors));
}

std::string filesText(const DomainReport& domain)
{
    std::string text;
    for (const MeasuredFile& file : domain.files) {
        if (!text.empty()) text += ", ";
        text += file.name + " " + sectorCount(file.sectors);
        // The note follows the first file only, which is found by its address, so the loop must
        // take the files by reference. A computed menu start of 0 means the domain has no menu.
        if (&file == &domain.files.front() && domain.computed.menuVobStart == 0) text += ", no menu";
    }
    return text;
}

std::string diagnosisText(const Diagnosis& diagnosis, const DomainReport& domain)
{
    const std::string previous = domainName(diagnosis.previous);
    switch (diagnosis.kind) {
    case Finding::FILE_SIZE:
        // addFileSizes puts files that share both sizes in one diagnosis and never leaves the list
        // empty, so either the single name or the first two are read.
        if (diagnosis.files.size() == 1)
            return diagnosis.files[0] + " is " + sectorCount(diagnosis.sectors) + ", its IFO records " +
                screenNumber(diagnosis.recordedSectors);
        return diagnosis.files[0] + " and " + diagnosis.files[1] + " are " + sectorCount(diagnosis.sectors) +
            " each, the IFO records " + screenNumber(diagnosis.recordedSectors);
    case Finding::FILES_MISPLACED: {
        // files[0] holds a word for the part here, not a file name, and that word decides between
        // singular and plural.
        const bool menu = diagnosis.files[0] == "menu";
        return "its IFO places the " + diagnosis.files[0] + " at sector " + screenNumber(diagnosis.recordedSectors) +
            " of " + (domain.titleSet == 0 ? "the Video Manager" : "the title set") + ", but " +
            (menu ? "it begins" : "they begin") + " at sector " + screenNumber(diagnosis.sectors);
    }
    // previousEnd is the last sector taken, not the one after it: a start at 30 and an end at 34
    // overlap by 34 - 30 + 1 = 5 sectors.
    case Finding::OVERLAP:
        return "recorded at sector " + screenNumber(domain.recorded.start) + ", but " + previous +
            " now ends at sector " + screenNumber(diagnosis.previousEnd) + " — they overlap by " +
            sectorCount(diagnosis.sectors) + " (" + previous + " grew by " + sectorCount(diagnosis.sectors) + ")";
    // Neither edge counts: with an end at 34 and a start at 40, sectors 35 to 39 are free, which
    // is 40 - 34 - 1 = 5.
    case Finding::GAP:
        return "gap of " + sectorCount(diagnosis.sectors) + " before " + domainName(domain.titleSet) + " (" + previous +
            " now ends at sector " + screenNumber(diagnosis.previousEnd) + ")";
    case Finding::DVDAUTHOR_GAP:
        return "gap of " + sectorCount(diagnosis.sectors) +
            " before title set 1, as dvdauthor leaves one: it never starts title set 1 before sector " +
            std::to_string(DVDAUTHOR_FIRST_TITLE_SET_SECTOR);
    case Finding::MOVES_WITH: return "recorded right after " + previous + ", so it moves with it";
    case Finding::TITLES_AT_OLD_PLACE:
        return titleList(diagnosis.titles) + (diagnosis.titles.size() == 1 ? " points" : " point") +
            " at the old place";
    case Finding::TITLES_ELSEWHERE:
        return titleList(diagnosis.titles) + (diagnosis.titles.size() == 1 ? " points" : " point") + " at sector " +
            screenNumber(diagnosis.pointsAt);
    case Finding::NO_TITLE: return "no title plays from it";
    case Finding::NOT_PRESENT:
        // placeText already says that the files are absent, so without titles there is nothing to
        // add. diagnosesText skips the empty phrase and prints no stray separator for it.
        if (diagnosis.titles.empty()) return {};
        return titleList(diagnosis.titles) + (diagnosis.titles.size() == 1 ? " plays" : " play") +
            " from it; a fix sets their start to 0";
    }
    return {};
}

std::string diagnosesText(const DomainExplanation& explanation)
{
    std::string text;
    for (const Diagnosis& diagnosis : explanation.diagnoses) {
        const std::string part = diagnosisText(diagnosis, *explanation.domain);
        if (part.empty()) continue;
        text += (text.empty() ? "" : "; ") + part;
    }
    return text;
}

// Terminal columns of a text: its UTF-8 code points.
size_t columns(const std::string& text)
{
    size_t count = 0;
    // UTF-8 continuation bytes have the top bits 10 and are not counted, so the arrow in
    // changeWords, three bytes long, takes one column.
    for (unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

std::string valueText(uint32_t value) { return isSet(value) ? screenNumber(value) : "unset"; }

std::string changeWords(const FieldChange& change)
{
    std::string text =
        change.wordsBefore + " " + valueText(change.patch.oldValue) + " → " + valueText(change.patch.newValue);
    return change.wordsAfter.empty() ? text : text + " " + change.wordsAfter;
}

std::string changePlace(const ChangeLine& line)
{
    std::string files = line.change.patch.file;
    // Only the extension of the second file is shown, as in "VIDEO_TS.IFO and .BUP". Its name must
    // hold a dot, because substr throws when rfind finds none.
    if (line.alikeFile) files += " and " + line.alikeFile->substr(line.alikeFile->rfind('.'));
    return line.change.field + ", " + files + " at byte " + screenNumber(line.change.patch.offset);
}

std::string plural(size_t count, const char* one, const char* many)
{
    return screenNumber(count) + " " + (count == 1 ? one : many);
}

// "2 files (VIDEO_TS.IFO and .BUP)", in the order of the set.
std::string filesOfLines(const std::vector<ChangeLine>& lines)
{
    std::vector<std::string> names; // "VIDEO_TS.IFO and .BUP", "VTS_01_0.BUP"
    // seen keeps each label from being listed twice, while files counts the single files behind
    // the labels. Two lines for "VIDEO_TS.IFO and .BUP" and one for "VTS_01_0.BUP" give 3 files
    // but two labels.
    std::set<std::string> seen, files;
    for (const ChangeLine& line : lines) {
        std::string name = line.change.patch.file;
        files.insert(name);
        if (line.alikeFile) {
            files.insert(*line.alikeFile);
            name += " and " + line.alikeFile->substr(line.alikeFile->rfind('.'));
        }
        if (seen.insert(name).second) names.push_back(name);
    }
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) list += (i == 0 ? "" : ", ") + names[i];
    return plural(files.size(), "file", "files") + " (" + list + ")";
}

} // namespace

void printDomains(std::ostream& out, const RunReport& report, const std::vector<FieldChange>& changes,
                  const std::string& fixName)
{
    const bool consistent = fixName.empty();
    out << (consistent ? "Where the IFO files place each part of the set:\n"
                       : "Where the IFO files place each part of the set, and where " + fixName + " puts it:\n");
    uint64_t total = 0;
    for (const DomainExplanation& explanation : explainSet(report, changes)) {
        const DomainReport& domain = *explanation.domain;
        total += domain.sectors();
        out << "  " << domainLabel(domain.titleSet) << ": " << placeText(domain, fixName) << '\n';
        if (consistent) continue;
        if (domain.present) out << "    " << filesText(domain) << '\n';
        if (const std::string why = diagnosesText(explanation); !why.empty()) out << "    " << why << '\n';
    }
    // The closing words depend on the exact text "a fix"; any other name that is not empty is
    // worded as packing.
    const char* takes = consistent ? "The set takes "
        : fixName == "a fix"       ? "Once fixed, the set takes "
                                   : "Packed, the set takes ";
    out << takes << sectorCount(total) << " (" << screenSize(total * SECTOR_BYTES) << ").\n";
}

void printChanges(std::ostream& out, const std::string& what, const std::vector<FieldChange>& changes)
{
    if (changes.empty()) return;
    const std::vector<ChangeLine> lines = changeLines(changes);
    out << what << ' ' << plural(lines.size(), "field", "fields") << " in " << filesOfLines(lines) << ":\n";
    size_t width = 0;
    // The widest line must be known before the first is printed. As width is the maximum, the
    // subtraction below cannot wrap: texts of 20 and 14 columns are followed by 3 and 9 spaces, so
    // the places line up.
    for (const ChangeLine& line : lines) width = std::max(width, columns(changeWords(line.change)));
    for (const ChangeLine& line : lines) {
        const std::string words = changeWords(line.change);
        out << "  " << words << std::string(width - columns(words) + 3, ' ') << changePlace(line) << '\n';
    }
}

void printBupWarnings(std::ostream& out, const std::vector<BupDifference>& differences)
{
    if (differences.empty()) return;
    out << '\n';
    // printable escapes control characters and bytes that are not UTF-8, so the warning's text
    // cannot move the cursor or change colours.
    for (const BupDifference& difference : differences) out << "Warning: " << printable(difference.text()) << ".\n";
}

} // namespace ploverdane_cli
