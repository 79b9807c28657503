// Byte offsets of the DVD-Video fields the test support writes and reads.
// Deliberately a copy kept apart from the library's own table: a wrong offset
// in the library must not be mirrored by the sets the tests build.
// All numbers big-endian; sector fields count 2048-byte sectors.
#pragma once

#include <cstdint>

namespace ploverdane_test::dvd {

constexpr uint32_t SECTOR_BYTES = 2048;
// The all-ones sector number: an address that is not set.
constexpr uint32_t UNSET = 0xFFFFFFFFu;
constexpr uint32_t IDENTIFIER_BYTES = 12;
constexpr const char VMG_IDENTIFIER[] = "DVDVIDEO-VMG";
constexpr const char VTS_IDENTIFIER[] = "DVDVIDEO-VTS";

// VMGI_MAT, byte 0 of VIDEO_TS.IFO.
namespace vmgi {
constexpr uint32_t VMG_ID = 0;
constexpr uint32_t VMG_EA = 12;
constexpr uint32_t VMGI_EA = 28;
constexpr uint32_t VTS_NS = 62; // 16 bits
constexpr uint32_t PVR_ID = 64;
constexpr uint32_t PVR_ID_BYTES = 32;
constexpr uint32_t VMGM_VOBS_SA = 192;
constexpr uint32_t TT_SRPT_SA = 196;
constexpr uint32_t VMGM_C_ADT_SA = 216;
} // namespace vmgi

// VTSI_MAT, byte 0 of VTS_nn_0.IFO.
namespace vtsi {
constexpr uint32_t VTS_ID = 0;
constexpr uint32_t VTS_EA = 12;
constexpr uint32_t VTSI_EA = 28;
constexpr uint32_t VTSM_VOBS_SA = 192;
constexpr uint32_t VTSTT_VOBS_SA = 196;
constexpr uint32_t VTSM_C_ADT_SA = 216;
constexpr uint32_t VTS_C_ADT_SA = 224;
} // namespace vtsi

// Both MATs end before this byte.
constexpr uint32_t MAT_BYTES = 228;

// Cell address table, at its sector x 2048 of the IFO.
namespace cadt {
constexpr uint32_t VOB_COUNT = 0; // 16 bits
constexpr uint32_t END_ADDRESS = 4;
constexpr uint32_t FIRST_CELL = 8;
constexpr uint32_t CELL_BYTES = 12;
// Within a cell entry:
constexpr uint32_t VOB_ID = 0;  // 16 bits
constexpr uint32_t CELL_ID = 2; // 8 bits
constexpr uint32_t FIRST_SECTOR = 4;
constexpr uint32_t LAST_SECTOR = 8;
} // namespace cadt

// Title search pointer table, at TT_SRPT_SA x 2048 of VIDEO_TS.IFO.
namespace ttsrpt {
constexpr uint32_t TT_NS = 0; // 16 bits
constexpr uint32_t END_ADDRESS = 4;
constexpr uint32_t FIRST_ENTRY = 8;
constexpr uint32_t ENTRY_BYTES = 12;
// Within an entry TT_SRP#i:
constexpr uint32_t ANGLES = 1;   // 8 bits
constexpr uint32_t CHAPTERS = 2; // 16 bits
constexpr uint32_t VTSN = 6;     // 8 bits
constexpr uint32_t VTS_TTN = 7;  // 8 bits
constexpr uint32_t VTS_SA = 8;
} // namespace ttsrpt

// Bytes a table of n 12-byte entries after its 8-byte header takes; its end
// address (offset of its last byte) is this minus one, 12n + 7.
constexpr uint64_t tableBytes(uint64_t entries) { return 8 + 12 * entries; }

} // namespace ploverdane_test::dvd
