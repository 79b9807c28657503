/*
 * Computes the SHA-256 digest of a block of memory with Windows' BCrypt and returns it as 64
 * lowercase hexadecimal digits; a BCrypt call that fails on the way ends in a HostError.
 */
#include <memory>
#include <vector>

#include <windows.h>

#include <bcrypt.h>

#include "base/host_error.h"
#include "platform/sha256.h"

namespace ploverdane_cli {
namespace {

// Negative NTSTATUS values are warnings and errors; zero and above count as success.
bool succeeded(NTSTATUS status) { return status >= 0; }

struct AlgorithmCloser {
    void operator()(void* algorithm) const { BCryptCloseAlgorithmProvider(algorithm, 0); }
};
struct HashDestroyer {
    void operator()(void* hash) const { BCryptDestroyHash(hash); }
};

[[noreturn]] void fail() { throw HostError("cannot compute a SHA-256 digest (BCrypt)"); }

} // namespace

std::string sha256Hex(const uint8_t* data, size_t size)
{
    BCRYPT_ALG_HANDLE rawAlgorithm = nullptr;
    if (!succeeded(BCryptOpenAlgorithmProvider(&rawAlgorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) fail();
    const std::unique_ptr<void, AlgorithmCloser> algorithm(rawAlgorithm);
    BCRYPT_HASH_HANDLE rawHash = nullptr;
    if (!succeeded(BCryptCreateHash(rawAlgorithm, &rawHash, nullptr, 0, nullptr, 0, 0))) fail();
    // Declared after algorithm, so the hash is destroyed before its provider is closed.
    const std::unique_ptr<void, HashDestroyer> hash(rawHash);
    // BCryptHashData takes at most a ULONG at a time.
    constexpr size_t STEP = size_t{1} << 30;
    // 2.5 GiB go in as 1, 1 and 0.5 GiB; size 0 skips the loop and gives the digest of no bytes.
    for (size_t done = 0; done < size; done += STEP) {
        const ULONG part = static_cast<ULONG>(size - done < STEP ? size - done : STEP);
        if (!succeeded(BCryptHashData(rawHash, const_cast<PUCHAR>(data + done), part, 0))) fail();
    }
    UCHAR digest[32];
    if (!succeeded(BCryptFinishHash(rawHash, digest, sizeof digest, 0))) fail();
    static const char HEX[] = "0123456789abcdef";
    std::string text;
    for (UCHAR byte : digest) {
        // High half first: 0xA7 becomes "a7".
        text += HEX[byte >> 4];
        text += HEX[byte & 15];
    }
    return text;
}

} // namespace ploverdane_cli
