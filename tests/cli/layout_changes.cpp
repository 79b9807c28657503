/*
 * Compares the address fields stored in a set's IFO and BUP files with a layout worked out
 * separately, and lists the differences. Both files of a pair are read on their own, so a stale
 * BUP gives changes even where its IFO is right. The result comes in file order, VMG first, and is
 * not sorted.
 */
#include "cli/layout_changes.h"

#include <cstdio>

#include "support/expected_layout.h"

namespace fs = std::filesystem;

namespace ploverdane_test {
namespace {

void addChange(std::vector<LayoutChange>& changes, const fs::path& file, uint32_t offset, const std::string& label,
               uint32_t from, uint32_t to)
{
    if (from != to) changes.push_back({file.filename().string(), offset, label, from, to});
}

void addDomainChanges(std::vector<LayoutChange>& changes, const fs::path& file, const DomainLayout& expected,
                      const ExpectedLayout& layout)
{
    const StoredFields stored = readStoredFields(file);
    const std::string mat = stored.isVmg ? "VMGI_MAT::" : "VTSI_MAT::";
    addChange(changes, file, 12, mat + (stored.isVmg ? "VMG_EA" : "VTS_EA"), stored.endAddress, expected.endAddress);
    addChange(changes, file, 28, mat + (stored.isVmg ? "VMGI_EA" : "VTSI_EA"), stored.ifoEndAddress,
              expected.ifoEndAddress);
    addChange(changes, file, 192, mat + (stored.isVmg ? "VMGM_VOBS_SA" : "VTSM_VOBS_SA"), stored.menuVobStart,
              expected.menuVobStart);
    // Only a title set has this field, so nothing is compared at 196 for the VMG.
    if (!stored.isVmg)
        addChange(changes, file, 196, mat + "VTSTT_VOBS_SA", stored.titleVobStart, expected.titleVobStart);
    for (size_t i = 0; i < stored.titles.size(); ++i) {
        const StoredTitle& title = stored.titles[i];
        char label[96];
        std::snprintf(label, sizeof label, "TT_SRPT::TT_SRP#%zu::VTS_SA {VTSN=%u, VTS_TTN=%u}", i + 1, title.vtsn,
                      title.vtsTtn);
        // Byte position of the title's start sector: the table's sector, 8 bytes of header, 12
        // bytes for each earlier entry, then 8 into this one. For the second title (i = 1) of a
        // table at sector 1, with 2048-byte sectors, it is 2048 + 8 + 12 + 8 = 2076.
        const auto offset = static_cast<uint32_t>(stored.ttSrptSector * dvd::SECTOR_BYTES + 8 + 12 * i + 8);
        addChange(changes, file, offset, label, title.vtsSa, layout.startOf(title.vtsn));
    }
}

} // namespace

std::ostream& operator<<(std::ostream& out, const LayoutChange& change)
{
    return out << change.file << " at " << change.offset << " (" << change.label << ") " << change.oldValue << " -> "
               << change.newValue;
}

std::vector<LayoutChange> changesTheLayoutAsks(const BuiltSet& set, const ExpectedLayout& layout)
{
    std::vector<LayoutChange> changes;
    addDomainChanges(changes, set.vmg.ifo, layout.vmg, layout);
    addDomainChanges(changes, set.vmg.bup, layout.vmg, layout);
    // Title sets are numbered from 1; one marked as not present is passed over before its files
    // are read.
    for (unsigned t = 1; t <= set.titleSets.size(); ++t) {
        if (!set.titleSet(t).present) continue;
        addDomainChanges(changes, set.titleSet(t).ifo, layout.titleSet(t), layout);
        addDomainChanges(changes, set.titleSet(t).bup, layout.titleSet(t), layout);
    }
    return changes;
}

} // namespace ploverdane_test
