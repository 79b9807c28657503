// The layout numbers of every domain, twice: as the IFO files and the title
// search pointers state them, and as the reallocation pass computes them.
// The pass writes the fields directly; the reports read them through the
// derived operations below.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/structure_fields.h"

namespace ploverdane {

// Sector addresses and sizes are in 2048-byte sectors; UNSET_ADDRESS is "not set".
constexpr int32_t DOMAIN_TYPE_NONE = 0, DOMAIN_TYPE_VMG = 1, DOMAIN_TYPE_VTS = 2;

// [0] the value as read, [1] the value computed by the pass.
using AddressPair = std::array<uint32_t, 2>;

struct DomainAllocation {
    // Counted from the first sector of VIDEO_TS.IFO (VTS_SA); 0 for the VMG.
    AddressPair start{UNSET_ADDRESS, UNSET_ADDRESS};
    // The rest are counted from the domain's own first sector.
    AddressPair endAddress{UNSET_ADDRESS, UNSET_ADDRESS};    // VMG_EA / VTS_EA
    AddressPair ifoEndAddress{UNSET_ADDRESS, UNSET_ADDRESS}; // VMGI_EA / VTSI_EA
    AddressPair menuVobStart{UNSET_ADDRESS, UNSET_ADDRESS};  // VMGM_VOBS_SA / VTSM_VOBS_SA, 0: no menu
    AddressPair titleVobStart{UNSET_ADDRESS, UNSET_ADDRESS}; // VTSTT_VOBS_SA, title sets only
    uint32_t menuVobSize = 0;
    std::array<uint32_t, MAX_TITLE_VOB_FILES> titleVobSizes{}; // file k at index k-1, 0: absent
    // Only the reports write it, to build the domain's file names. Cleared
    // so that copying a fresh record never reads indeterminate bytes.
    char nameBuffer[20] = {};
    int32_t domainType = DOMAIN_TYPE_NONE;
    uint8_t titleSetNumber = 0; // 0 for the VMG, t for title set t

    // IFO size in sectors (also the BUP's): IFO end + 1, or 0 when unset.
    uint32_t ifoSize(bool patched) const;
    // Last sector of the menu VOB, or UNSET_ADDRESS when there is none or its start is unset.
    uint32_t menuVobEnd(bool patched) const;
    // Last sector of all title VOBs together, or UNSET_ADDRESS when they are
    // empty or their start is unset.
    uint32_t titleVobsEnd(bool patched) const;
    // Size of title VOB file 1..9; any other number raises ERR_TOO_MANY_VOB_FILES.
    uint32_t titleVobSize(uint32_t fileNumber) const;
    // Sum of the nine sizes, modulo 2^32.
    uint32_t titleVobsTotal() const;
};

// Index 0 the VMG, index t title set t.
using AllocationTable = std::vector<DomainAllocation>;

} // namespace ploverdane
