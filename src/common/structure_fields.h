// The DVD-Video fields the library reads or patches, in one place: byte
// offsets, widths and log labels. No other file of the library spells an
// offset.
// All numbers are big-endian; sector fields count 2048-byte sectors.
#pragma once

#include <cstdint>

namespace ploverdane {

constexpr uint32_t SECTOR_BYTES = 2048;
// A sector address or size of all ones means "not set".
constexpr uint32_t UNSET_ADDRESS = 0xFFFFFFFFu;
// One sector short of 1 GiB: the largest file the set may hold.
constexpr uint64_t MAX_FILE_BYTES = 0x3FFFF800u;
constexpr uint32_t MAX_FILE_SECTORS = 0x7FFFFu;

struct Field {
    uint32_t offset; // bytes from the start of the structure
    uint32_t width;  // bytes
    const char* label;
};

// An identifier is compared over all its bytes; no terminator.
constexpr uint32_t IDENTIFIER_BYTES = 12;
constexpr const char VMG_IDENTIFIER[] = "DVDVIDEO-VMG";
constexpr const char VTS_IDENTIFIER[] = "DVDVIDEO-VTS";

// VMGI_MAT, at byte 0 of VIDEO_TS.IFO and VIDEO_TS.BUP.
namespace vmgi_mat {
constexpr Field VMG_ID{0, IDENTIFIER_BYTES, "VMGI_MAT::VMG_ID"};
constexpr Field VMG_EA{12, 4, "VMGI_MAT::VMG_EA"};
constexpr Field VMGI_EA{28, 4, "VMGI_MAT::VMGI_EA"};
constexpr Field VTS_Ns{62, 2, "VMGI_MAT::VTS_Ns"};
constexpr Field PVR_ID{64, 32, "VMGI_MAT::PVR_ID"};
constexpr Field VMGM_VOBS_SA{192, 4, "VMGI_MAT::VMGM_VOBS_SA"};
constexpr Field TT_SRPT_SA{196, 4, "VMGI_MAT::TT_SRPT_SA"};
constexpr Field VMGM_PGCI_UT_SA{200, 4, "VMGI_MAT::VMGM_PGCI_UT_SA"};
constexpr Field PTL_MAIT_SA{204, 4, "VMGI_MAT::PTL_MAIT_SA"};
constexpr Field VTS_ATRT_SA{208, 4, "VMGI_MAT::VTS_ATRT_SA"};
constexpr Field TXTDT_MG_SA{212, 4, "VMGI_MAT::TXTDT_MG_SA"};
constexpr Field VMGM_C_ADT_SA{216, 4, "VMGI_MAT::VMGM_C_ADT_SA"};
constexpr Field VMGM_VOBU_ADMAP_SA{220, 4, "VMGI_MAT::VMGM_VOBU_ADMAP_SA"};
} // namespace vmgi_mat

// VTSI_MAT, at byte 0 of a title set's IFO and BUP.
namespace vtsi_mat {
constexpr Field VTS_ID{0, IDENTIFIER_BYTES, "VTSI_MAT::VTS_ID"};
constexpr Field VTS_EA{12, 4, "VTSI_MAT::VTS_EA"};
constexpr Field VTSI_EA{28, 4, "VTSI_MAT::VTSI_EA"};
constexpr Field VTSM_VOBS_SA{192, 4, "VTSI_MAT::VTSM_VOBS_SA"};
constexpr Field VTSTT_VOBS_SA{196, 4, "VTSI_MAT::VTSTT_VOBS_SA"};
constexpr Field VTS_PTT_SRPT_SA{200, 4, "VTSI_MAT::VTS_PTT_SRPT_SA"};
constexpr Field VTS_PGCIT_SA{204, 4, "VTSI_MAT::VTS_PGCIT_SA"};
constexpr Field VTSM_PGCI_UT_SA{208, 4, "VTSI_MAT::VTSM_PGCI_UT_SA"};
constexpr Field VTS_TMAPT_SA{212, 4, "VTSI_MAT::VTS_TMAPT_SA"};
constexpr Field VTSM_C_ADT_SA{216, 4, "VTSI_MAT::VTSM_C_ADT_SA"};
constexpr Field VTSM_VOBU_ADMAP_SA{220, 4, "VTSI_MAT::VTSM_VOBU_ADMAP_SA"};
constexpr Field VTS_C_ADT_SA{224, 4, "VTSI_MAT::VTS_C_ADT_SA"};
constexpr Field VTS_VOBU_ADMAP_SA{228, 4, "VTSI_MAT::VTS_VOBU_ADMAP_SA"};
} // namespace vtsi_mat

// A table inside an IFO, found by its start sector in the MAT. Most tables
// state the offset of their own last byte from their first in a 32-bit end
// address; the text data manager states none we rely on.
struct TablePointer {
    Field start;
    bool hasEndAddress;
    uint32_t endAddressOffset; // within the table
};

// Every table the MATs point at, in the order of their pointers.
constexpr TablePointer VMGI_TABLES[] = {
    {vmgi_mat::TT_SRPT_SA, true, 4},         {vmgi_mat::VMGM_PGCI_UT_SA, true, 4}, {vmgi_mat::PTL_MAIT_SA, true, 4},
    {vmgi_mat::VTS_ATRT_SA, true, 4},        {vmgi_mat::TXTDT_MG_SA, false, 0},    {vmgi_mat::VMGM_C_ADT_SA, true, 4},
    {vmgi_mat::VMGM_VOBU_ADMAP_SA, true, 0},
};
constexpr TablePointer VTSI_TABLES[] = {
    {vtsi_mat::VTS_PTT_SRPT_SA, true, 4}, {vtsi_mat::VTS_PGCIT_SA, true, 4},
    {vtsi_mat::VTSM_PGCI_UT_SA, true, 4}, {vtsi_mat::VTS_TMAPT_SA, true, 4},
    {vtsi_mat::VTSM_C_ADT_SA, true, 4},   {vtsi_mat::VTSM_VOBU_ADMAP_SA, true, 0},
    {vtsi_mat::VTS_C_ADT_SA, true, 4},    {vtsi_mat::VTS_VOBU_ADMAP_SA, true, 0},
};

// Cell address table (C_ADT), at table sector x 2048 of the IFO.
namespace c_adt {
constexpr Field END_ADDRESS{4, 4, "C_ADT::end address"};
constexpr uint32_t FIRST_CELL = 8;
constexpr uint32_t CELL_BYTES = 12;
constexpr Field CELL_LAST_SECTOR{8, 4, "C_ADT::cell last sector"}; // within a cell entry
// End addresses at or below this hold no cell.
constexpr uint32_t EMPTY_END_ADDRESS = 8;
} // namespace c_adt

// Title search pointer table (TT_SRPT), at TT_SRPT_SA x 2048 of VIDEO_TS.IFO.
namespace tt_srpt {
constexpr Field TT_Ns{0, 2, "TT_SRPT::TT_Ns"};
constexpr uint32_t FIRST_ENTRY = 8;
constexpr uint32_t ENTRY_BYTES = 12;
// Within an entry TT_SRP#i:
constexpr Field VTSN{6, 1, "TT_SRP::VTSN"};
constexpr Field VTS_TTN{7, 1, "TT_SRP::VTS_TTN"};
constexpr Field VTS_SA{8, 4, "TT_SRP::VTS_SA"};
// The log label of a patched VTS_SA: title number, VTSN, VTS_TTN.
constexpr const char VTS_SA_LABEL_FORMAT[] = "TT_SRPT::TT_SRP#%ld::VTS_SA {VTSN=%ld, VTS_TTN=%ld}";
} // namespace tt_srpt

// The provider ID that relaxes the title VOB size check.
constexpr const char VR_PROVIDER_ID[] = "DVD-VR01";

// Names the library formats itself for messages.
constexpr const char VMG_IFO_NAME[] = "VIDEO_TS.IFO";
constexpr const char VMG_BUP_NAME[] = "VIDEO_TS.BUP";
constexpr const char VMG_MENU_VOB_NAME[] = "VIDEO_TS.VOB";
constexpr const char VTS_IFO_NAME_FORMAT[] = "VTS_%02d_0.IFO";
constexpr const char VTS_BUP_NAME_FORMAT[] = "VTS_%02d_0.BUP";
constexpr const char VTS_MENU_VOB_NAME_FORMAT[] = "VTS_%02d_0.VOB";
constexpr const char VTS_TITLE_VOB_NAME_FORMAT[] = "VTS_%02d_%d.VOB";

constexpr uint32_t MAX_TITLE_SETS = 99;
// Title VOB files 1 to 9 of a title set.
constexpr uint32_t MAX_TITLE_VOB_FILES = 9;

} // namespace ploverdane
