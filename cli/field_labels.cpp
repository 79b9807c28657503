/*
 * Turns a byte offset in an IFO or BUP file into the name of the field there. fieldLabel tells the
 * two kinds of file apart by their identifier, tries the fixed offsets first, and for a Video
 * Manager then works out whether the offset falls on a title entry's sector address. Reads past
 * the end count as zero, so a truncated file needs no checks of its own.
 */
#include "field_labels.h"

#include <cstdio>
#include <cstring>

namespace ploverdane_cli {
namespace {

constexpr uint32_t SECTOR_BYTES = 2048;
constexpr uint32_t TT_SRPT_SA = 196;         // in VMGI_MAT
constexpr uint32_t TT_SRP_FIRST = 8;         // first entry of TT_SRPT
constexpr uint32_t TT_SRP_BYTES = 12;
constexpr uint32_t TT_SRP_VTSN = 6;          // within an entry
constexpr uint32_t TT_SRP_VTS_TTN = 7;
constexpr uint32_t TT_SRP_VTS_SA = 8;

struct MatField {
    uint32_t offset;
    const char* vmgLabel; // null: not a VMGI_MAT field
    const char* vtsLabel;
};

constexpr MatField MAT_FIELDS[] = {
    {12, "VMGI_MAT::VMG_EA", "VTSI_MAT::VTS_EA"},
    {28, "VMGI_MAT::VMGI_EA", "VTSI_MAT::VTSI_EA"},
    {192, "VMGI_MAT::VMGM_VOBS_SA", "VTSI_MAT::VTSM_VOBS_SA"},
    {196, nullptr, "VTSI_MAT::VTSTT_VOBS_SA"},
};

bool isVideoManager(const std::vector<uint8_t>& file)
{
    return file.size() >= 12 && std::memcmp(file.data(), "DVDVIDEO-VMG", 12) == 0;
}

uint8_t byteAt(const std::vector<uint8_t>& bytes, uint64_t offset) { return offset < bytes.size() ? bytes[offset] : 0; }

std::string titleSearchPointerLabel(const std::vector<uint8_t>& file, uint32_t offset)
{
    const uint64_t table = uint64_t{bigEndian32(file, TT_SRPT_SA)} * SECTOR_BYTES;
    // Zero means no table. The second test must come before the subtraction below, which is
    // unsigned and would wrap.
    if (table == 0 || offset < table + TT_SRP_FIRST) return {};
    const uint64_t within = offset - table - TT_SRP_FIRST;
    // Only the VTS_SA of an entry gets a label. With the table at sector 1 (byte 2048), offset
    // 2076 gives within = 20; 20 % 12 is 8, so it matches, and 20 / 12 + 1 makes it entry 2, which
    // starts at 2068.
    if (within % TT_SRP_BYTES != TT_SRP_VTS_SA) return {};
    const uint64_t entry = offset - TT_SRP_VTS_SA;
    char label[96];
    std::snprintf(label, sizeof label, "TT_SRPT::TT_SRP#%u::VTS_SA {VTSN=%u, VTS_TTN=%u}",
                  static_cast<unsigned>(within / TT_SRP_BYTES + 1), byteAt(file, entry + TT_SRP_VTSN),
                  byteAt(file, entry + TT_SRP_VTS_TTN));
    return label;
}

} // namespace

uint32_t bigEndian32(const std::vector<uint8_t>& bytes, uint64_t offset)
{
    uint32_t value = 0;
    // Missing bytes count as zero one by one: a file that ends after 01 02 gives 0x01020000.
    for (uint64_t i = 0; i < 4; ++i) value = value << 8 | byteAt(bytes, offset + i);
    return value;
}

std::string fieldLabel(const std::vector<uint8_t>& file, uint32_t offset)
{
    const bool vmg = isVideoManager(file);
    for (const MatField& field : MAT_FIELDS) {
        if (field.offset != offset) continue;
        const char* label = vmg ? field.vmgLabel : field.vtsLabel;
        if (label != nullptr) return label;
    }
    return vmg ? titleSearchPointerLabel(file, offset) : std::string();
}

} // namespace ploverdane_cli
