// Layouts and the stored fields read back from IFO/BUP files, so tests can
// compare what the library wrote with what it should have written. What a
// repaired set must hold comes from hand-worked addresses (handWorkedLayout,
// sampleLayout), never from layout code: expectedLayout is the builder's,
// which makes its sets consistent before a test makes them stale.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/set_builder.h"

namespace ploverdane_test {

// One domain as laid out. Addresses count from the domain's first sector,
// except start, which counts from the first sector of VIDEO_TS.IFO.
// A title set that is not present has start 0, every other address UNSET
// and no sizes; it takes no room.
struct DomainLayout {
    bool present = true;
    uint32_t start = 0;                  // VTS_SA; 0 for the VMG
    uint32_t endAddress = dvd::UNSET;    // VMG_EA / VTS_EA
    uint32_t ifoEndAddress = dvd::UNSET; // VMGI_EA / VTSI_EA
    uint32_t menuVobStart = dvd::UNSET;  // VMGM_VOBS_SA / VTSM_VOBS_SA; 0 when stored as 0
    uint32_t titleVobStart = dvd::UNSET; // VTSTT_VOBS_SA; UNSET for the VMG

    uint32_t ifoSectors = 0;
    uint32_t menuVobSectors = 0;
    std::vector<uint32_t> titleVobSectors;
    uint32_t bupSectors = 0;
};

struct ExpectedLayout {
    DomainLayout vmg;
    std::vector<DomainLayout> titleSets; // title set t at index t - 1
    uint32_t totalSectors = 0;           // the whole set, back to back

    const DomainLayout& titleSet(unsigned t) const { return titleSets.at(t - 1); }
    // The VTS_SA a title of title set vtsn should hold: 0 for VTSN 0, UNSET
    // for a title set the set does not have.
    uint32_t startOf(unsigned vtsn) const;
};

bool operator==(const DomainLayout& a, const DomainLayout& b);
bool operator==(const ExpectedLayout& a, const ExpectedLayout& b);
inline bool operator!=(const DomainLayout& a, const DomainLayout& b) { return !(a == b); }
inline bool operator!=(const ExpectedLayout& a, const ExpectedLayout& b) { return !(a == b); }
// For readable assertion failures.
std::ostream& operator<<(std::ostream& out, const DomainLayout& domain);
std::ostream& operator<<(std::ostream& out, const ExpectedLayout& layout);

// What the layout depends on: sizes in bytes and whether a menu VOBS start
// is stored (a stored 0 stays 0).
struct DomainSizes {
    bool present = true;
    uint64_t ifoBytes = 0;
    uint64_t bupBytes = 0;
    std::optional<uint64_t> menuVobBytes; // none: no menu VOB file
    bool menuStartStored = false;
    std::vector<uint64_t> titleVobBytes;
};

// Sizes become sectors rounded down: a file that is not whole sectors has no
// proper place anyway. Sums wrap at 32 bits as the stored fields do.
ExpectedLayout layoutFromSizes(const DomainSizes& vmg, const std::vector<DomainSizes>& titleSets);
// From a description: the sizes it asks for.
ExpectedLayout expectedLayout(const SetPlan& plan);
// From files: the sizes they have now and their stored menu VOBS starts, so
// a test may resize a VOB file after building and ask again.
ExpectedLayout expectedLayout(const BuiltSet& set);
ExpectedLayout expectedLayout(const SetImage& image);

struct StoredTitle {
    uint8_t vtsn = 0;
    uint8_t vtsTtn = 0;
    uint32_t vtsSa = 0;
};

// The fields of one IFO or BUP file as stored. Fields of the other kind of
// domain are UNSET. A table whose pointer is 0 or lies beyond the file's end
// reads as absent (no claim, no titles).
struct StoredFields {
    bool isVmg = false; // by the identifier: "DVDVIDEO-VMG", else read as a title set
    std::string identifier;
    uint32_t endAddress = dvd::UNSET;    // VMG_EA / VTS_EA
    uint32_t ifoEndAddress = dvd::UNSET; // VMGI_EA / VTSI_EA
    uint32_t menuVobStart = dvd::UNSET;  // VMGM_VOBS_SA / VTSM_VOBS_SA
    uint32_t menuCellTableSector = dvd::UNSET;
    std::optional<uint32_t> menuCellClaim;
    // Title sets only.
    uint32_t titleVobStart = dvd::UNSET;
    uint32_t titleCellTableSector = dvd::UNSET;
    std::optional<uint32_t> titleCellClaim;
    // VMG only.
    uint16_t vtsNs = 0;
    std::string providerId; // up to the first zero byte
    uint32_t ttSrptSector = dvd::UNSET;
    std::vector<StoredTitle> titles;
};

// Addresses worked out by hand, for a test to say what a set must hold
// without asking the layout code above: the VMG's VMG_EA, VMGI_EA and
// VMGM_VOBS_SA; each title set's VTS_SA (as its titles hold it), VTS_EA,
// VTSI_EA, VTSM_VOBS_SA and VTSTT_VOBS_SA. Only matchesLayout reads them.
struct VmgAddresses {
    uint32_t endAddress, ifoEndAddress, menuVobStart;
};
struct VtsAddresses {
    uint32_t start, endAddress, ifoEndAddress, menuVobStart, titleVobStart;
};
ExpectedLayout handWorkedLayout(const VmgAddresses& vmg, const std::vector<VtsAddresses>& titleSets);
// The shipped samples ("consistent", "stale", "grown") as a fix must leave
// them, worked out by hand from their files' sizes.
ExpectedLayout sampleLayout(const std::string& name);

// Throws when the file is shorter than its MAT.
StoredFields readStoredFields(const std::filesystem::path& infoFile);
StoredFields readStoredFields(const Bytes& infoFile);

// What a cell table claims for its VOBS: the largest last sector + 1 over
// its cells, taking floor((end address + 3) / 12) cells, or 1 when the end
// address is 8 or less.
uint32_t cellTableClaim(const Bytes& infoFile, uint32_t tableSector);

// Every stored address of every IFO and BUP file of the set (titles of a
// title set the set does not have excepted) against the layout; the failure
// lists each field that differs.
::testing::AssertionResult matchesLayout(const BuiltSet& set, const ExpectedLayout& layout);
::testing::AssertionResult matchesLayout(const SetImage& image, const ExpectedLayout& layout);

} // namespace ploverdane_test
