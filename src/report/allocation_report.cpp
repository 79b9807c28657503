#include "report/allocation_report.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/log_sink.h"
#include "common/number_format.h"
#include "common/report_lines.h"
#include "common/structure_fields.h"

namespace ploverdane {
namespace {

constexpr const char* FILE_RULE = "------------------------------------------------------\n";
constexpr const char* DOT_LINE = "......................................................\n";
constexpr const char* ADDRESS_RULE = "---------------------------\n";
constexpr const char* GAP_TEXT = "{gap}";

bool isSet(uint32_t value) { return value != UNSET_ADDRESS; }

uint32_t chosen(const AddressPair& pair, bool patched) { return pair[patched ? 1 : 0]; }

// An unset value never takes part in a sum: the result is unset too.
uint32_t offsetBy(uint32_t value, uint32_t delta) { return isSet(value) ? value + delta : UNSET_ADDRESS; }

const char* modeWord(bool patched) { return patched ? "patched" : "original"; }

void logLine(const char* text) { logWrite(text); }

// A table line as "%-Ns" and "%Ns" fields print it, built without a printf
// call: the tables of a large set have thousands of lines. Held on the
// stack, unless a field is longer than any the tables have.
class TableLine {
public:
    TableLine& left(const char* field, std::size_t width)
    {
        const std::size_t length = std::strlen(field);
        put(field, length);
        if (length < width) spaces(width - length);
        return *this;
    }
    TableLine& right(const char* field, std::size_t width)
    {
        const std::size_t length = std::strlen(field);
        if (length < width) spaces(width - length);
        put(field, length);
        return *this;
    }
    TableLine& then(char c)
    {
        put(&c, 1);
        return *this;
    }
    void write()
    {
        put("", 1);
        logWrite(spilled_ ? spill_.c_str() : text_);
    }

private:
    bool fits(std::size_t bytes)
    {
        if (!spilled_ && length_ + bytes <= sizeof text_) return true;
        if (!spilled_) spill_.assign(text_, length_);
        spilled_ = true;
        return false;
    }
    void put(const char* from, std::size_t bytes)
    {
        if (!fits(bytes)) {
            spill_.append(from, bytes);
            return;
        }
        std::memcpy(text_ + length_, from, bytes);
        length_ += bytes;
    }
    void spaces(std::size_t count)
    {
        if (!fits(count)) {
            spill_.append(count, ' ');
            return;
        }
        std::memset(text_ + length_, ' ', count);
        length_ += count;
    }

    char text_[128];
    std::size_t length_ = 0;
    bool spilled_ = false;
    std::string spill_;
};

// The rows of one domain share its base sector and whether its IFO was read;
// every position and gap row follows from those two.
class DomainRows {
public:
    DomainRows(DomainAllocation& record, bool patched)
        : record_(record), base_(chosen(record.start, patched)), read_(isSet(chosen(record.ifoEndAddress, patched)))
    {
    }

    uint32_t base() const { return base_; }

    // The RLBN of a file that starts at relative sector first.
    uint32_t position(uint32_t first) const
    {
        if (!read_ || !isSet(base_) || !isSet(first)) return UNSET_ADDRESS;
        return base_ + first;
    }

    // A "{gap}" row when the file after relative sector last does not start at next.
    void gap(uint32_t last, uint32_t next) const
    {
        if (!read_ || !isSet(last) || !isSet(next) || next == last + 1) return;
        logFileRow(GAP_TEXT, offsetBy(base_, last + 1), next - last - 1);
    }

    void file(int fileNumber, const char* extension, uint32_t rlbn, uint32_t sizeSectors)
    {
        const std::string name = std::string(domainFileName(record_, fileNumber)) + '.' + extension;
        logFileRow(name.c_str(), rlbn, sizeSectors);
    }

private:
    DomainAllocation& record_;
    uint32_t base_;
    bool read_;
};

// Title VOB rows up to the first empty file; later sizes still count in the
// end of the title VOBs. With no title VOB at all, one placeholder row.
void logTitleVobs(DomainRows& rows, const DomainAllocation& record, bool patched, uint32_t previousEnd)
{
    const uint32_t first = chosen(record.titleVobStart, patched);
    rows.gap(previousEnd, first);
    uint32_t next = first;
    for (uint32_t k = 1; k <= MAX_TITLE_VOB_FILES && record.titleVobSize(k) != 0; ++k) {
        rows.file(static_cast<int>(k), "VOB", rows.position(next), record.titleVobSize(k));
        next = offsetBy(next, record.titleVobSize(k));
    }
    if (record.titleVobsTotal() == 0) rows.file(-1, "VOB", rows.position(first), 0);
}

// The "{gap}" row between two domains; returns its size, 0 when there is
// none. A start of 0 or unset means the domain has no place of its own.
uint32_t logDomainGap(const DomainAllocation& previous, const DomainAllocation& record, bool patched)
{
    const uint32_t first = chosen(record.start, patched);
    const uint32_t previousStart = chosen(previous.start, patched);
    const uint32_t previousEnd = chosen(previous.endAddress, patched);
    if (first == 0 || !isSet(first) || !isSet(previousStart) || !isSet(previousEnd)) return 0;
    const uint32_t last = previousStart + previousEnd;
    if (first == last + 1) return 0;
    const uint32_t size = first - last - 1; // an overlap wraps to a huge size, shown as it is
    logFileRow(GAP_TEXT, last + 1, size);
    logLine(DOT_LINE);
    return size;
}

void logTotals(uint64_t sectors)
{
    const uint64_t bytes = sectors * SECTOR_BYTES;
    char bytesText[NUMBER64_TEXT_BYTES];
    char sectorsText[NUMBER64_TEXT_BYTES];
    logPrintf("size:        %13s %13s %13s\n", formatNumber64(static_cast<int64_t>(bytes), bytesText, sizeof bytesText),
              formatNumber64(static_cast<int64_t>(sectors), sectorsText, sizeof sectorsText), formatSize(bytes));
}

void logFileScheme(AllocationTable& table, bool patched)
{
    logPrintf("\n");
    logLine(STAR_LINE);
    logPrintf("file allocation scheme (%s):\n", modeWord(patched));
    logLine(STAR_LINE);
    logPrintf("file          size (Bytes)     size (LB)          RLBN\n");
    logLine(FILE_RULE);
    // Domain sizes and the gaps between domains; gaps inside a domain lie
    // within its end address already.
    uint64_t totalSectors = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (i > 0) totalSectors += logDomainGap(table[i - 1], table[i], patched);
        logDomainFiles(table[i], patched);
        if (i + 1 < table.size()) logLine(DOT_LINE);
        const uint32_t end = chosen(table[i].endAddress, patched);
        if (isSet(end)) totalSectors += uint64_t{end} + 1;
    }
    logLine(FILE_RULE);
    logTotals(totalSectors);
    logLine(FILE_RULE);
}

void logAddressTable(AllocationTable& table, bool patched)
{
    logPrintf("\n");
    logLine(STAR_LINE);
    logPrintf("start-/end addresses in *.IFO (%s):\n", modeWord(patched));
    logLine(STAR_LINE);
    logPrintf("address                RLBN\n");
    logLine(ADDRESS_RULE);
    for (DomainAllocation& record : table) logDomainAddresses(record, patched);
    logLine(ADDRESS_RULE);
    logPrintf("\n");
}

struct AddressField {
    const char* label;
    AddressPair DomainAllocation::*pair;
};

constexpr AddressField VMG_ADDRESSES[] = {
    {"VMG_EA", &DomainAllocation::endAddress},
    {"VMGI_EA", &DomainAllocation::ifoEndAddress},
    {"VMGM_VOBS_SA", &DomainAllocation::menuVobStart},
};

constexpr AddressField VTS_ADDRESSES[] = {
    {"VTS_SA", &DomainAllocation::start},
    {"VTS_EA", &DomainAllocation::endAddress},
    {"VTSI_EA", &DomainAllocation::ifoEndAddress},
    {"VTSM_VOBS_SA", &DomainAllocation::menuVobStart},
    {"VTSTT_VOBS_SA", &DomainAllocation::titleVobStart},
};

template <std::size_t N>
void logAddressLines(const AddressField (&fields)[N], const DomainAllocation& record, bool patched)
{
    for (const AddressField& field : fields) logAddressLine(field.label, chosen(record.*field.pair, patched));
}

} // namespace

void reportAllocation(AllocationTable& table, bool patched)
{
    if (table.empty() || !logIsOpen()) return;
    logFileScheme(table, patched);
    logAddressTable(table, patched);
}

char* domainFileName(DomainAllocation& record, int fileNumber)
{
    char* name = record.nameBuffer;
    const std::size_t capacity = sizeof record.nameBuffer;
    const int titleSet = record.titleSetNumber;
    if (record.domainType == DOMAIN_TYPE_VMG) std::snprintf(name, capacity, "VIDEO_TS");
    else if (record.domainType != DOMAIN_TYPE_VTS) name[0] = '\0';
    else if (titleSet >= 0 && titleSet <= 99 && fileNumber >= -1 && fileNumber <= 9) {
        // What the formats below print, without a printf call for each of
        // the thousands of rows of a large set's tables.
        const char built[] = {'V',
                              'T',
                              'S',
                              '_',
                              static_cast<char>('0' + titleSet / 10),
                              static_cast<char>('0' + titleSet % 10),
                              '_',
                              fileNumber == -1 ? '*' : static_cast<char>('0' + fileNumber),
                              '\0'};
        std::memcpy(name, built, sizeof built);
    } else if (fileNumber == -1) std::snprintf(name, capacity, "VTS_%02d_*", titleSet);
    else std::snprintf(name, capacity, "VTS_%02d_%d", titleSet, fileNumber);
    return name;
}

void logFileRow(const char* fileText, uint32_t rlbn, uint32_t sizeSectors)
{
    char bytesText[NUMBER_TEXT_BYTES];
    char sectorsText[NUMBER_TEXT_BYTES];
    char rlbnText[NUMBER_TEXT_BYTES];
    const char* bytes = UNKNOWN_TEXT;
    const char* sectors = UNKNOWN_TEXT;
    if (sizeSectors != 0) {
        bytes = formatNumber(sizeSectors * SECTOR_BYTES, bytesText, sizeof bytesText); // modulo 2^32
        sectors = formatNumber(sizeSectors, sectorsText, sizeof sectorsText);
    }
    // "%-12s %13s %13s %13s\n"
    TableLine()
        .left(fileText, 12)
        .then(' ')
        .right(bytes, 13)
        .then(' ')
        .right(sectors, 13)
        .then(' ')
        .right(formatNumberOrMark(rlbn, rlbnText, sizeof rlbnText, true), 13)
        .then('\n')
        .write();
}

void logAddressLine(const char* label, uint32_t value)
{
    char valueText[NUMBER_TEXT_BYTES];
    // "%-13s %13s\n"
    TableLine()
        .left(label, 13)
        .then(' ')
        .right(formatNumberOrMark(value, valueText, sizeof valueText, true), 13)
        .then('\n')
        .write();
}

void logDomainFiles(DomainAllocation& record, bool patched)
{
    const bool titleSet = record.domainType == DOMAIN_TYPE_VTS;
    if (!titleSet && record.domainType != DOMAIN_TYPE_VMG) return;
    DomainRows rows(record, patched);
    const uint32_t ifoEnd = chosen(record.ifoEndAddress, patched);
    rows.file(0, "IFO", rows.base(), record.ifoSize(patched));

    uint32_t previousEnd = ifoEnd;
    const uint32_t menuStart = chosen(record.menuVobStart, patched);
    if (menuStart != 0) { // an unset start still counts as a menu VOB
        rows.gap(previousEnd, menuStart);
        rows.file(0, "VOB", rows.position(menuStart), record.menuVobSize);
        previousEnd = record.menuVobEnd(patched);
    }
    if (titleSet) logTitleVobs(rows, record, patched, previousEnd);

    // The BUP follows the last VOB directly, so no gap row precedes it.
    const uint32_t lastVobEnd = titleSet ? record.titleVobsEnd(patched) : record.menuVobEnd(patched);
    const uint32_t bupStart = offsetBy(lastVobEnd, 1);
    rows.file(0, "BUP", rows.position(bupStart), record.ifoSize(patched));

    const uint32_t end = chosen(record.endAddress, patched);
    if (!isSet(ifoEnd) || !isSet(end)) return;
    rows.gap(offsetBy(bupStart, ifoEnd), end + 1);
}

void logDomainAddresses(DomainAllocation& record, bool patched)
{
    if (record.domainType == DOMAIN_TYPE_VMG) {
        logPrintf("VMG........................\n");
        logAddressLines(VMG_ADDRESSES, record, patched);
        return;
    }
    if (record.domainType != DOMAIN_TYPE_VTS) return;
    logPrintf("VTS#%02ld.....................\n", static_cast<long>(record.titleSetNumber));
    logAddressLines(VTS_ADDRESSES, record, patched);
}

} // namespace ploverdane
