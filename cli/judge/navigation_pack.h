// The navigation pack that starts every cell of a DVD-Video VOBS: a pack
// header, a system header, the PCI packet and the DSI packet.
#pragma once

#include <cstdint>
#include <optional>

#include "judge/set_model.h"

namespace ploverdane_cli {

// The sector the pack's DSI gives for itself (nv_pck_lbn, counted from the
// start of its VOBS), or none when the sector holds no navigation pack.
// sector: SECTOR_BYTES bytes.
std::optional<uint32_t> navigationPackSector(const uint8_t* sector);

} // namespace ploverdane_cli
