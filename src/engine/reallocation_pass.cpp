#include "engine/reallocation_pass.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>

#include "common/mirvalen_exception.h"
#include "common/status_record.h"
#include "common/structure_fields.h"
#include "files/identification.h"
#include "files/table_bounds.h"

namespace ploverdane {
namespace {

// The two files of one domain and its record in the allocation table.
struct Domain {
    DiscFile& ifo;
    DiscFile& bup;
    DomainAllocation& record;
};

// A MAT field the pass lays out, and the pair of its record that holds it as
// read from the IFO and as computed.
struct LaidOutField {
    const Field* field;
    AddressPair DomainAllocation::*values;
    bool zeroMeansNone; // a stored 0 says there is no menu VOB: never changed
};

// In the order their changes are queued.
constexpr LaidOutField VMG_FIELDS[] = {
    {&vmgi_mat::VMGI_EA, &DomainAllocation::ifoEndAddress, false},
    {&vmgi_mat::VMGM_VOBS_SA, &DomainAllocation::menuVobStart, true},
    {&vmgi_mat::VMG_EA, &DomainAllocation::endAddress, false},
};
constexpr LaidOutField VTS_FIELDS[] = {
    {&vtsi_mat::VTSI_EA, &DomainAllocation::ifoEndAddress, false},
    {&vtsi_mat::VTSM_VOBS_SA, &DomainAllocation::menuVobStart, true},
    {&vtsi_mat::VTSTT_VOBS_SA, &DomainAllocation::titleVobStart, false},
    {&vtsi_mat::VTS_EA, &DomainAllocation::endAddress, false},
};

class ReallocationPass {
public:
    ReallocationPass(PatchContext& context, HandleList& handles, uint8_t hostTitleSetCount, AllocationTable& table,
                     PatchList& patches)
        : context_(context), handles_(handles), hostCount_(hostTitleSetCount), table_(table), patches_(patches)
    {
    }

    void run()
    {
        prepare();
        layOutVideoManager();
        layOutTitleSets();
        updateTitleSearchPointers();
        clearLocation();
    }

private:
    DiscFile& vmgIfo() { return *handles_[ifoSlot(0)]; }
    DiscFile& vmgBup() { return *handles_[bupSlot(0)]; }

    void prepare()
    {
        setLocation(DOMAIN_VMG);
        vmg_ = &context_.vmgGroup();
        vrProvider_ = matchesVrProvider(vmgIfo());
        recordedCount_ = static_cast<uint8_t>(vmgIfo().readU16(vmgi_mat::VTS_Ns.offset));
        table_.assign(recordedCount_ + 1u, DomainAllocation{});
        DomainAllocation& vmgRecord = table_[0];
        vmgRecord.domainType = DOMAIN_TYPE_VMG;
        vmgRecord.titleSetNumber = 0;
        vmgRecord.start = {0, 0};
    }

    // Queues, once the domain's BUP is identified, the change of each laid
    // out field in each of its files that stores another value, the IFO's
    // first. The BUP's fields are read only here, after its identifier and
    // size have been checked.
    template <std::size_t N>
    void queueChanges(Domain& domain, const LaidOutField (&fields)[N])
    {
        for (const LaidOutField& laidOut : fields) {
            const AddressPair& values = domain.record.*laidOut.values;
            if (laidOut.zeroMeansNone && values[0] == 0) continue;
            const uint32_t offset = laidOut.field->offset;
            const StoredValues stored{values[0], domain.bup.readU32(offset)};
            recordFieldChange(patches_, domain.ifo, domain.bup, offset, stored, values[1], laidOut.field->label);
        }
    }

    // IFO end address: returns the IFO's sectors.
    uint32_t layOutIfo(Domain& domain, const Field& ifoEnd, uint32_t ifoSectors)
    {
        domain.record.ifoEndAddress = {domain.ifo.readU32(ifoEnd.offset), ifoSectors - 1};
        return ifoSectors;
    }

    // The menu VOB file, right after the IFO. Returns its sectors, 0 when
    // the domain has none.
    template <class Group>
    uint32_t layOutMenuVob(Domain& domain, Group& group, const Field& menuStart, const Field& menuCells,
                           uint32_t ifoSectors, const char* vobName)
    {
        const uint32_t old = domain.ifo.readU32(menuStart.offset);
        domain.record.menuVobStart[0] = old;
        if (old == 0) {
            if (context_.hasMenuVob(group)) raiseError(ERR_UNEXPECTED_FILE, vobName);
            domain.record.menuVobSize = 0;
            domain.record.menuVobStart[1] = 0;
            return 0;
        }
        if (!context_.hasMenuVob(group)) raiseError(ERR_FILE_MISSING, vobName);
        domain.record.menuVobStart[1] = ifoSectors;
        const uint32_t sectors = measureVob(context_.menuVob(group));
        domain.record.menuVobSize = sectors;
        const uint32_t cellTable = domain.ifo.readU32(menuCells.offset);
        if (sectors != cellTableSectors(domain.ifo, cellTable)) raiseError(ERR_SIZE_MISMATCH, vobName);
        return sectors;
    }

    void layOutVideoManager()
    {
        Domain vmg{vmgIfo(), vmgBup(), table_[0]};
        const uint32_t ifoSectors = checkVmgIdentifier(vmg.ifo);
        checkVmgTables(vmg.ifo, ifoSectors);
        setCounter_ = layOutIfo(vmg, vmgi_mat::VMGI_EA, ifoSectors);
        setCounter_ +=
            layOutMenuVob(vmg, *vmg_, vmgi_mat::VMGM_VOBS_SA, vmgi_mat::VMGM_C_ADT_SA, ifoSectors, VMG_MENU_VOB_NAME);
        checkVmgBackup(vmg.bup, ifoSectors);
        setCounter_ += ifoSectors;
        vmg.record.endAddress = {vmg.ifo.readU32(vmgi_mat::VMG_EA.offset), setCounter_ - 1};
        queueChanges(vmg, VMG_FIELDS);
        currentVob_.reset();
    }

    void layOutTitleSets()
    {
        const unsigned last = std::max<unsigned>(recordedCount_, hostCount_);
        for (unsigned titleSet = 1; titleSet <= last; ++titleSet) layOutTitleSet(static_cast<uint8_t>(titleSet));
        currentVob_.reset();
        setLocation(DOMAIN_VMG);
    }

    void layOutTitleSet(uint8_t t)
    {
        setLocation(DOMAIN_VTS, t);
        const bool recorded = t <= recordedCount_;
        if (recorded) {
            table_[t].domainType = DOMAIN_TYPE_VTS;
            table_[t].titleSetNumber = t;
        }
        VtsFileGroup* group = context_.presentTitleSet(t);
        if (group == nullptr) {
            if (recorded) table_[t].start[1] = 0;
            return; // adds nothing to the layout
        }
        if (!recorded) raiseError(ERR_UNLISTED_TITLE_SET);
        table_[t].start[1] = setCounter_;
        Domain domain{titleSetHandle(ifoSlot(t)), titleSetHandle(bupSlot(t)), table_[t]};
        setCounter_ += layOutTitleSetFiles(domain, *group, t);
    }

    DiscFile& titleSetHandle(std::size_t slot)
    {
        if (slot >= handles_.size() || !handles_[slot]) raiseError(ERR_INTERNAL);
        return *handles_[slot];
    }

    // Returns the title set's size in sectors.
    uint32_t layOutTitleSetFiles(Domain& domain, VtsFileGroup& group, uint8_t t)
    {
        const uint32_t ifoSectors = checkVtsIdentifier(domain.ifo);
        checkVtsTables(domain.ifo, ifoSectors);
        layOutIfo(domain, vtsi_mat::VTSI_EA, ifoSectors);
        char menuName[16];
        std::snprintf(menuName, sizeof menuName, VTS_MENU_VOB_NAME_FORMAT, t);
        uint32_t domainCounter = ifoSectors;
        domainCounter +=
            layOutMenuVob(domain, group, vtsi_mat::VTSM_VOBS_SA, vtsi_mat::VTSM_C_ADT_SA, ifoSectors, menuName);
        domain.record.titleVobStart = {domain.ifo.readU32(vtsi_mat::VTSTT_VOBS_SA.offset), domainCounter};
        domainCounter += layOutTitleVobs(domain, group, t);
        setLocation(DOMAIN_VTS, t);
        checkVtsBackup(domain.bup, ifoSectors);
        domainCounter += ifoSectors;
        domain.record.endAddress = {domain.ifo.readU32(vtsi_mat::VTS_EA.offset), domainCounter - 1};
        queueChanges(domain, VTS_FIELDS);
        return domainCounter;
    }

    // Measures every title VOB file against the title cells' claim and
    // returns their total.
    uint32_t layOutTitleVobs(Domain& domain, VtsFileGroup& group, uint8_t t)
    {
        const uint32_t offered = context_.titleVobCount(group);
        const uint32_t claim = cellTableSectors(domain.ifo, domain.ifo.readU32(vtsi_mat::VTS_C_ADT_SA.offset));
        const uint32_t needed = vobFilesNeeded(claim);
        if (offered < needed) {
            setLocation(DOMAIN_VTS, t, static_cast<uint8_t>(offered + 1));
            raiseErrorFormatted(ERR_FILE_MISSING, VTS_TITLE_VOB_NAME_FORMAT, t, static_cast<int>(offered + 1));
        }
        uint32_t total = 0;
        for (uint32_t file = 1; file <= offered; ++file) {
            setLocation(DOMAIN_VTS, t, static_cast<uint8_t>(file));
            const uint32_t sectors = measureVob(context_.titleVob(group, file));
            total += sectors;
            if (file > MAX_TITLE_VOB_FILES) raiseError(ERR_TOO_MANY_VOB_FILES);
            domain.record.titleVobSizes[file - 1] = sectors;
        }
        // A DVD-VR set may carry more title sectors than its cells describe.
        const bool matches = vrProvider_ ? total >= claim : total == claim;
        if (!matches) {
            setLocation(DOMAIN_VTS, t, VOB_FILE_ALL);
            raiseError(ERR_SIZE_MISMATCH);
        }
        return total;
    }

    // One VOB handle at a time: the new one releases the previous.
    uint32_t measureVob(FileSource& source)
    {
        currentVob_.reset();
        currentVob_ = std::make_unique<DiscFile>(context_, &source);
        return sectorCount(*currentVob_);
    }

    void updateTitleSearchPointers()
    {
        DiscFile& ifo = vmgIfo();
        const uint32_t tableSector = ifo.readU32(vmgi_mat::TT_SRPT_SA.offset);
        if (tableSector == 0) raiseError(ERR_TABLE_MISSING, ifo.baseName().c_str());
        const uint64_t tableOffset = uint64_t{tableSector} * SECTOR_BYTES;
        const uint16_t titles = ifo.readU16(tableOffset + tt_srpt::TT_Ns.offset);
        for (uint32_t title = 1; title <= titles; ++title)
            updateTitleSearchPointer(tableOffset + tt_srpt::FIRST_ENTRY + tt_srpt::ENTRY_BYTES * (title - 1), title);
    }

    void updateTitleSearchPointer(uint64_t entry, uint32_t title)
    {
        DiscFile& ifo = vmgIfo();
        const uint8_t vtsn = ifo.readU8(entry + tt_srpt::VTSN.offset);
        const uint8_t vtsTtn = ifo.readU8(entry + tt_srpt::VTS_TTN.offset);
        const uint32_t vtsSa = ifo.readU32(entry + tt_srpt::VTS_SA.offset);
        // A title in a title set the VMG does not count has no computed
        // start: patching around it would report a broken set as repaired.
        if (vtsn > recordedCount_) raiseError(ERR_UNLISTED_TITLE_SET, ifo.baseName().c_str());
        DomainAllocation& record = table_[vtsn];
        record.start[0] = vtsSa;
        // Any offset read above lies inside the IFO, well below 2^32, and so
        // inside its BUP, which is as long.
        const auto offset = static_cast<uint32_t>(entry + tt_srpt::VTS_SA.offset);
        const StoredValues stored{vtsSa, vmgBup().readU32(offset)};
        if (stored.inIfo == record.start[1] && stored.inBup == record.start[1]) return;
        char label[96];
        std::snprintf(label, sizeof label, tt_srpt::VTS_SA_LABEL_FORMAT, static_cast<long>(title),
                      static_cast<long>(vtsn), static_cast<long>(vtsTtn));
        recordFieldChange(patches_, ifo, vmgBup(), offset, stored, record.start[1], label);
    }

    PatchContext& context_;
    HandleList& handles_;
    const uint8_t hostCount_;
    AllocationTable& table_;
    PatchList& patches_;
    VmgFileGroup* vmg_ = nullptr;
    bool vrProvider_ = false;
    uint8_t recordedCount_ = 0;
    uint32_t setCounter_ = 0;              // sectors laid out so far, from VIDEO_TS.IFO
    std::unique_ptr<DiscFile> currentVob_; // released on every way out
};

} // namespace

void runReallocationPass(PatchContext& context, HandleList& handles, uint8_t hostTitleSetCount, AllocationTable& table,
                         PatchList& patches)
{
    ReallocationPass(context, handles, hostTitleSetCount, table, patches).run();
}

} // namespace ploverdane
