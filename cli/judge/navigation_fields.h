// The DVD-Video fields a player reads, in one place for the command: byte
// offsets (...Offset) into their structure, with what the field counts in
// its name (...Sector, ...Count, ...Bytes). No other file of the command
// spells an offset of an IFO file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ploverdane_cli {
namespace navigation {

constexpr size_t IDENTIFIER_BYTES = 12;
constexpr const char VMG_IDENTIFIER[] = "DVDVIDEO-VMG";
constexpr const char VTS_IDENTIFIER[] = "DVDVIDEO-VTS";

// VMGI_MAT and VTSI_MAT share these places.
constexpr size_t EA_SECTOR_OFFSET = 0x0C;         // VMG_EA, VTS_EA: the domain's last sector
constexpr size_t INFO_EA_SECTOR_OFFSET = 0x1C;    // VMGI_EA, VTSI_EA: the IFO's last sector
constexpr size_t MENU_VOBS_SECTOR_OFFSET = 0xC0;  // VMGM_VOBS_SA, VTSM_VOBS_SA
constexpr size_t MENU_C_ADT_SECTOR_OFFSET = 0xD8; // VMGM_C_ADT_SA, VTSM_C_ADT_SA
constexpr size_t MENU_VOBU_ADMAP_SECTOR_OFFSET = 0xDC;

// VMGI_MAT only.
constexpr size_t VTS_NS_COUNT_OFFSET = 0x3E; // 16 bits: the number of title sets
constexpr size_t TT_SRPT_SECTOR_OFFSET = 0xC4;

// VTSI_MAT only.
constexpr size_t VTSTT_VOBS_SECTOR_OFFSET = 0xC4;
constexpr size_t VTS_PTT_SRPT_SECTOR_OFFSET = 0xC8;
constexpr size_t VTS_C_ADT_SECTOR_OFFSET = 0xE0;
constexpr size_t VTS_VOBU_ADMAP_SECTOR_OFFSET = 0xE4;

// The title search pointer table (TT_SRPT) and its entries.
constexpr size_t TT_NS_COUNT_OFFSET = 0; // 16 bits
constexpr size_t TT_SRP_FIRST_OFFSET = 8;
constexpr size_t TT_SRP_BYTES = 12;
constexpr size_t TT_SRP_VTSN_OFFSET = 6;    // 8 bits, within an entry
constexpr size_t TT_SRP_VTS_TTN_OFFSET = 7; // 8 bits
constexpr size_t TT_SRP_VTS_SA_SECTOR_OFFSET = 8;

// The title set's part-of-title table (VTS_PTT_SRPT): its titles.
constexpr size_t VTS_TTU_NS_COUNT_OFFSET = 0; // 16 bits

// A cell address table (C_ADT) and its entries.
constexpr size_t C_ADT_LAST_BYTE_OFFSET = 4; // from the table's first byte
constexpr size_t C_ADT_FIRST_CELL_OFFSET = 8;
constexpr size_t C_ADT_CELL_BYTES = 12;
constexpr size_t CELL_FIRST_SECTOR_OFFSET = 4; // within an entry, from the VOBS's start
constexpr size_t CELL_LAST_SECTOR_OFFSET = 8;

// The program chain tables: the title set's own (VTS_PGCIT), and the menus'
// by language unit (VMGM_PGCI_UT, VTSM_PGCI_UT), each unit a PGCIT.
constexpr size_t MENU_PGCI_UT_SECTOR_OFFSET_VMG = 0xC8;
constexpr size_t VTS_PGCIT_SECTOR_OFFSET = 0xCC;
constexpr size_t MENU_PGCI_UT_SECTOR_OFFSET_VTS = 0xD0;
constexpr size_t PGCI_UT_LU_NS_COUNT_OFFSET = 0; // 16 bits
constexpr size_t PGCI_UT_FIRST_LU_OFFSET = 8;
constexpr size_t PGCI_LU_BYTES = 8;
constexpr size_t PGCI_LU_START_BYTES_OFFSET = 4; // 32 bits: from the PGCI_UT's first byte
constexpr size_t PGCIT_PGC_NS_COUNT_OFFSET = 0;  // 16 bits
constexpr size_t PGCIT_FIRST_SRP_OFFSET = 8;
constexpr size_t PGCI_SRP_BYTES = 8;
constexpr size_t PGCI_SRP_START_BYTES_OFFSET = 4;      // 32 bits: from the PGCIT's first byte
constexpr size_t PGC_CELL_NS_COUNT_OFFSET = 3;         // 8 bits
constexpr size_t PGC_C_PBIT_START_BYTES_OFFSET = 0xE8; // 16 bits: from the PGC's first byte
constexpr size_t C_PBI_BYTES = 24;
constexpr size_t C_PBI_FIRST_SECTOR_OFFSET = 8; // from the VOBS's start
constexpr size_t C_PBI_LAST_SECTOR_OFFSET = 20;

// A VOBU address map: its last byte, then one sector per VOBU.
constexpr size_t VOBU_ADMAP_LAST_BYTE_OFFSET = 0;
constexpr size_t VOBU_ADMAP_FIRST_ENTRY_OFFSET = 4;
constexpr size_t VOBU_ADMAP_ENTRY_BYTES = 4;

// The tables a player reads beyond the MAT, by where the MAT points at
// them: the walk's reads, and the image's navigation files', are these.
constexpr size_t VMG_TABLE_SECTOR_OFFSETS[] = {TT_SRPT_SECTOR_OFFSET, MENU_C_ADT_SECTOR_OFFSET,
                                               MENU_VOBU_ADMAP_SECTOR_OFFSET};
constexpr size_t VTS_TABLE_SECTOR_OFFSETS[] = {VTS_PTT_SRPT_SECTOR_OFFSET, MENU_C_ADT_SECTOR_OFFSET,
                                               MENU_VOBU_ADMAP_SECTOR_OFFSET, VTS_C_ADT_SECTOR_OFFSET,
                                               VTS_VOBU_ADMAP_SECTOR_OFFSET};
// Where each of them states its last byte.
constexpr size_t TABLE_LAST_BYTE_OFFSET = 4;
constexpr size_t ADMAP_LAST_BYTE_OFFSET = VOBU_ADMAP_LAST_BYTE_OFFSET;

// The address fields a fix of the set writes, by MAT: a BUP may differ
// from its IFO here while a fix is under way, and nowhere else.
constexpr size_t VMG_FIX_SECTOR_OFFSETS[] = {EA_SECTOR_OFFSET, INFO_EA_SECTOR_OFFSET, MENU_VOBS_SECTOR_OFFSET};
constexpr size_t VTS_FIX_SECTOR_OFFSETS[] = {EA_SECTOR_OFFSET, INFO_EA_SECTOR_OFFSET, MENU_VOBS_SECTOR_OFFSET,
                                             VTSTT_VOBS_SECTOR_OFFSET};
constexpr size_t SECTOR_FIELD_BYTES = 4;

// The navigation pack that starts every cell (a pack header, a system
// header, the PCI packet and the DSI packet).
constexpr size_t DSI_NV_PCK_LBN_OFFSET = 4; // after nv_pck_scr, within the DSI's data

} // namespace navigation
} // namespace ploverdane_cli
