// SHA-256 of a block of bytes, as the platform's own cryptography computes
// it (Nettle on POSIX, BCrypt on Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ploverdane_cli {

// The digest in 64 lower-case hex digits. Throws HostError when the
// platform cannot compute it.
std::string sha256Hex(const uint8_t* data, size_t size);

} // namespace ploverdane_cli
