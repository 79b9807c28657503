// Builds DVD-Video file sets for tests from a short description.
//
//     SetPlan plan;
//     plan.vmg.ifoSectors = 12;
//     plan.vmg.menuVob = 100;                        // VIDEO_TS.VOB, 100 sectors
//     plan.titleSets = {titleSet({524287, 1000})};   // VTS_01_1.VOB, VTS_01_2.VOB
//     BuiltSet set = build(plan, dir.path());
//
// By default every stored address is the one the contiguous layout gives
// (see expected_layout.h) and every cell address table claims exactly the
// sizes of its VOB files, so the set is consistent. A test makes it stale or
// malformed with the overrides below, which change only what they name, or
// afterwards with the pokes and resizeFile of byte_access.h.
//
// Inside an IFO file: sector 0 holds the VMGI_MAT / VTSI_MAT; the VMG's title
// search pointer table and then its menu cell table follow in their own
// sectors, as do a title set's title cell table and then its menu cell table.
// A BUP file is a byte copy of its IFO file, cut or zero-extended to its size.
// VOB files are sparse and hold zeros, but for a navigation pack at the
// first sector of each cell the IFO's cell tables give (navigation_packs.h).
//
// Mistakes in a description (tables that do not fit the IFO, overlapping
// tables, a provider ID longer than 32 bytes) throw std::invalid_argument.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/byte_access.h"
#include "support/dvd_fields.h"

namespace ploverdane_test {

// The size of a VOB file. A plain number means whole sectors; bytes() is for
// the sizes no real set has (2049 bytes, an empty file).
class VobSize {
public:
    constexpr VobSize() = default;
    constexpr VobSize(uint32_t sectors) : bytes_(uint64_t{sectors} * dvd::SECTOR_BYTES) {}
    static constexpr VobSize bytes(uint64_t count)
    {
        VobSize size;
        size.bytes_ = count;
        return size;
    }

    constexpr uint64_t byteCount() const { return bytes_; }
    // Whole sectors, rounded down: what a cell table claims for this file.
    constexpr uint32_t sectorCount() const { return static_cast<uint32_t>(bytes_ / dvd::SECTOR_BYTES); }

private:
    uint64_t bytes_ = 0;
};

struct Cell {
    uint32_t firstSector;
    uint32_t lastSector;
    uint16_t vobId = 1;
    uint8_t cellId = 1;
};

// How one cell address table is written. By default: one cell per VOB file
// of non-zero size, back to back (title cells counted over the title VOB
// files as a whole), so the table claims exactly the files' total; a total
// of 0 gives a table without cells, which a reader takes as claiming 1.
struct CellTable {
    // One cell 0 .. claim - 1 instead (claim 0: a last sector of 0xFFFFFFFF).
    std::optional<uint32_t> claim;
    // Exactly these cells, in this order (not together with claim).
    std::optional<std::vector<Cell>> cells;
    // Stored instead of 12n + 7; the cells written stay the same.
    std::optional<uint32_t> endAddress;
    // IFO sector that holds the table; the pointer field follows it.
    std::optional<uint32_t> sector;

    // A table is also written for a missing menu VOB when anything is set.
    bool customised() const { return claim || cells || endAddress || sector; }
};

// What both kinds of domain have in common.
struct DomainPlan {
    uint32_t ifoSectors = 3;
    std::optional<uint32_t> bupSectors; // default: ifoSectors
    std::optional<VobSize> menuVob;     // none: no menu VOB file, menu VOBS_SA 0
    CellTable menuCells;
    std::optional<std::string> identifier;    // written at byte 0 of IFO and BUP
    std::optional<std::string> bupIdentifier; // written at byte 0 of the BUP only
    // Cut the IFO to ifoSectors even when its tables do not fit (they are
    // then cut off too) instead of failing the build.
    bool allowTruncatedTables = false;

    uint32_t bupSectorCount() const { return bupSectors.value_or(ifoSectors); }
};

// Stored values instead of the consistent ones (IFO and BUP alike).
struct VmgFields {
    std::optional<uint32_t> vmgEa, vmgiEa, vmgmVobsSa, ttSrptSa, vmgmCAdtSa;
    std::optional<uint16_t> vtsNs; // default: the number of title sets
    std::optional<uint16_t> ttNs;  // default: the number of titles
};

struct VtsFields {
    std::optional<uint32_t> vtsEa, vtsiEa, vtsmVobsSa, vtsttVobsSa, vtsmCAdtSa, vtsCAdtSa;
};

struct VmgPlan : DomainPlan {
    VmgFields fields;
    std::optional<uint32_t> ttSrptSector; // IFO sector of the TT_SRPT (default 1)
};

struct TitleSetPlan : DomainPlan {
    std::vector<VobSize> titleVobs = {4}; // VTS_nn_1.VOB, VTS_nn_2.VOB, ... (any count)
    CellTable titleCells;
    VtsFields fields;
    bool present = true; // false: no file is written, the layout skips it
};

// One entry of the title search pointer table.
struct Title {
    uint8_t vtsn = 1;
    uint8_t vtsTtn = 1;
    // Default: the computed start of title set vtsn (0 for VTSN 0, for an
    // absent title set, and for a VTSN the set has no title set for).
    std::optional<uint32_t> vtsSa;
};

struct SetPlan {
    VmgPlan vmg;
    std::vector<TitleSetPlan> titleSets; // title set t at index t - 1
    // Default: title t for each title set t (VTSN t, VTS_TTN 1).
    std::optional<std::vector<Title>> titles;
    // PVR_ID, zero-padded to 32 bytes. Note that an empty ID, like any
    // leading part of "DVD-VR01", relaxes the title VOB size check.
    std::string providerId;
    bool lowerCaseNames = false;

    std::vector<Title> resolvedTitles() const;
};

// Shorthands for the usual title sets.
TitleSetPlan titleSet(std::vector<VobSize> titleVobs, std::optional<VobSize> menuVob = std::nullopt,
                      uint32_t ifoSectors = 3);
TitleSetPlan absentTitleSet();

// The worked example the tests share: a 12-sector VMG IFO and BUP around a
// 100-sector menu; title set 1 with a 20-sector IFO, no menu and title VOBs
// of 524,287 and 1,000 sectors; VTSTT_VOBS_SA (22), VTS_EA (525,330) and the
// title's VTS_SA (130) stale. The provider ID is empty.
SetPlan workedExample();

// The files of one domain. Names are filled in for an absent title set too,
// though nothing is written for it.
struct DomainFiles {
    std::filesystem::path ifo;
    std::filesystem::path bup;
    std::optional<std::filesystem::path> menuVob;
    std::vector<std::filesystem::path> titleVobs;
    bool present = true;
};

struct SetFiles {
    DomainFiles vmg;
    std::vector<DomainFiles> titleSets; // title set t at index t - 1

    const DomainFiles& titleSet(unsigned t) const { return titleSets.at(t - 1); }
    // Every IFO and BUP file of the present domains, VMG first.
    std::vector<std::filesystem::path> infoFiles() const;
};

// A set in memory: file names only (no folder), the bytes of the IFO and BUP
// files and the sizes of the VOB files, for memory-only hosts and fuzzers.
struct SetImage : SetFiles {
    std::map<std::string, Bytes> infoFileBytes; // by file name
    std::map<std::string, uint64_t> vobSizes;   // by file name

    Bytes& bytesOf(const std::filesystem::path& name) { return infoFileBytes.at(name.string()); }
    const Bytes& bytesOf(const std::filesystem::path& name) const { return infoFileBytes.at(name.string()); }
};

// A set on disk: full paths.
struct BuiltSet : SetFiles {
    std::filesystem::path dir;
};

SetImage buildImage(const SetPlan& plan);
// Writes the image into dir (created if needed); VOB files are sparse.
BuiltSet writeImage(const SetImage& image, const std::filesystem::path& dir);
BuiltSet build(const SetPlan& plan, const std::filesystem::path& dir);

} // namespace ploverdane_test
