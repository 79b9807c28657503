#include "common/number_format.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/digit_grouping.h"
#include "common/structure_fields.h"

namespace ploverdane {
namespace {

// Room for the plain decimal digits of any 64-bit value and its NUL.
constexpr std::size_t DIGITS_BYTES = 21;

constexpr uint64_t KIB = uint64_t{1} << 10;
constexpr uint64_t MIB = uint64_t{1} << 20;
constexpr uint64_t GIB = uint64_t{1} << 30;
constexpr uint64_t FOUR_GIB = uint64_t{1} << 32;

char sizeText[64];

// Copies the mark, filling the rest of the buffer with NULs.
char* copyMark(const char* mark, char* out, std::size_t capacity)
{
    if (capacity == 0) return out;
    std::strncpy(out, mark, capacity - 1);
    out[capacity - 1] = '\0';
    return out;
}

struct SizeUnit {
    const char* name;
    uint64_t divisor;
};

// The thresholds are decimal, the divisors powers of two.
SizeUnit unitFor(uint64_t bytes)
{
    if (bytes >= FOUR_GIB) return {"GB", GIB};
    if (bytes < 1000000) return {"KB", KIB};
    if (bytes < 1000000000) return {"MB", MIB};
    return {"GB", GIB};
}

// 2 minus the integer part of log10(scaled), counted by comparison so that
// exact powers of ten never suffer a rounding error. Scaled values are at
// least 0.93, whose logarithm cuts to 0.
int decimalsFor(double scaled)
{
    int decimals = 2;
    for (double power = 10.0; scaled >= power; power *= 10.0) --decimals;
    return decimals;
}

// The plain decimal digits, NUL-terminated: a report formats thousands of
// numbers, and a printf call costs more than the digits.
template <class Integer>
void decimalDigits(Integer value, char (&digits)[DIGITS_BYTES])
{
    const std::to_chars_result end = std::to_chars(digits, digits + DIGITS_BYTES - 1, value);
    *end.ptr = '\0';
}

} // namespace

char* formatNumber(uint32_t value, char* out, std::size_t capacity)
{
    char digits[DIGITS_BYTES];
    decimalDigits(value, digits);
    groupDigits(digits, out, capacity);
    return out;
}

char* formatNumberOrMark(uint32_t value, char* out, std::size_t capacity, bool zeroAllowed)
{
    if (value == UNSET_ADDRESS) return copyMark(UNKNOWN_TEXT, out, capacity);
    if (value == 0 && !zeroAllowed) return copyMark("{invalid}", out, capacity);
    return formatNumber(value, out, capacity);
}

char* formatNumber64(int64_t value, char* out, std::size_t capacity)
{
    char digits[DIGITS_BYTES];
    decimalDigits(value, digits);
    groupDigits(digits, out, capacity);
    return out;
}

const char* formatSize(uint64_t bytes)
{
    if (bytes < KIB) {
        std::snprintf(sizeText, sizeof sizeText, "%" PRIu64 " Byte", bytes);
        return sizeText;
    }
    const SizeUnit unit = unitFor(bytes);
    const double scaled = static_cast<double>(bytes) / static_cast<double>(unit.divisor);
    // From 1000 units upward the precision is negative, which printf takes
    // as no precision given: six decimals.
    std::snprintf(sizeText, sizeof sizeText, "%.*f %s", decimalsFor(scaled), scaled, unit.name);
    return sizeText;
}

} // namespace ploverdane
