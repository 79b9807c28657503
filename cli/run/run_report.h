// What a successful library run reported, parsed from its log: for every
// domain the addresses as the IFO files record them and as a fix writes
// them, the sizes of its files as the library measured them, and every
// patch line. The host describes the set from this alone, so that what it
// says cannot disagree with what the library did.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ploverdane_cli {

// An address the log shows as "{unknown}".
constexpr uint32_t UNSET_ADDRESS = 0xFFFFFFFF;

// One domain's start/end address lines. Every address but start counts
// from the domain's first sector.
struct DomainAddresses {
    uint32_t start = UNSET_ADDRESS;         // VTS_SA; 0 for the Video Manager
    uint32_t endAddress = UNSET_ADDRESS;    // VMG_EA / VTS_EA
    uint32_t ifoEndAddress = UNSET_ADDRESS; // VMGI_EA / VTSI_EA
    uint32_t menuVobStart = UNSET_ADDRESS;  // VMGM_VOBS_SA / VTSM_VOBS_SA; 0: no menu
    uint32_t titleVobStart = UNSET_ADDRESS; // VTSTT_VOBS_SA; title sets only
};

// A file of the set as the library measured it, named as the library names it.
struct MeasuredFile {
    std::string name;
    uint32_t sectors = 0;
    // What the IFO records for it (IFO and BUP only): VMGI_EA / VTSI_EA + 1.
    std::optional<uint32_t> recordedSectors;
};

struct DomainReport {
    unsigned titleSet = 0; // 0: the Video Manager
    bool present = true;   // false: none of its files took part
    DomainAddresses recorded;
    DomainAddresses computed;
    std::vector<MeasuredFile> files; // in disc order: IFO, menu VOB, title VOBs, BUP

    // The domain's size in sectors as its files have it, and as its IFO records it.
    uint64_t sectors() const;
    std::optional<uint64_t> recordedSectors() const;
};

// One "patch:" line: a field the run changed in one file's copy.
struct PatchLine {
    std::string file; // the base name, as on disk
    uint32_t offset = 0;
    std::string label; // e.g. "TT_SRPT::TT_SRP#3::VTS_SA {VTSN=2, VTS_TTN=1}"
    uint32_t oldValue = 0;
    uint32_t newValue = 0;
};

struct RunReport {
    std::vector<DomainReport> domains; // the Video Manager first, then title set 1, 2, ...
    std::vector<PatchLine> patches;    // in the order of the log
    std::string tables;                // the library's allocation tables, both modes, as printed
};

// The report of a run that succeeded. Throws CommandRefusal
// (CLI_REPORT_INCOMPLETE) when the report does not end with its END line or
// lacks a part a successful run writes. withTables: also the tables' text
// (--tables), some 200 KB copied for a hundred title sets.
RunReport parseRunReport(const std::string& log, bool withTables = true);

// The domain a file of the set belongs to, by its name in upper case: 0 for
// VIDEO_TS.*, t for VTS_tt_* (one or two digits); none for any other name.
std::optional<unsigned> domainOfFileName(std::string_view upperName);

// Whether the report got as far as its END line: one that did not was cut
// short, or the run never ended.
bool reportEndsWithEndLine(const std::string& log);

} // namespace ploverdane_cli
