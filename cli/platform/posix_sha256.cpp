#include <nettle/sha2.h>

#include "platform/sha256.h"

namespace ploverdane_cli {

// Nettle rather than OpenSSL's libcrypto: its licence (LGPL-3+ or GPL-2+)
// goes with libdvdread's GPL-2+, which the command links as well.
std::string sha256Hex(const uint8_t* data, size_t size)
{
    struct sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, size, data);
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, SHA256_DIGEST_SIZE, digest);
    static const char HEX[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        text += HEX[byte >> 4];
        text += HEX[byte & 15];
    }
    return text;
}

} // namespace ploverdane_cli
