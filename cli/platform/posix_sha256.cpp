#include "platform/sha256.h"

#include <openssl/evp.h>

#include "base/host_error.h"

namespace ploverdane_cli {

std::string sha256Hex(const uint8_t* data, size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1 || length != 32)
        throw HostError("cannot compute a SHA-256 digest (libcrypto)");
    static const char HEX[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += HEX[digest[i] >> 4];
        text += HEX[digest[i] & 15];
    }
    return text;
}

} // namespace ploverdane_cli
