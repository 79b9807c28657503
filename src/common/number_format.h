// The number texts of the log: grouped decimals ("1.234.567"), marks for
// the sentinel values, and sizes with a unit ("4.38 GB").
#pragma once

#include <cstddef>
#include <cstdint>

namespace ploverdane {

constexpr std::size_t NUMBER_TEXT_BYTES = 16;   // any 32-bit value and its NUL
constexpr std::size_t NUMBER64_TEXT_BYTES = 32; // any 64-bit value, grouped, with parentheses

// What the log shows for a value it does not know: an unset address, or a
// size of 0 in the file table.
constexpr const char UNKNOWN_TEXT[] = "{unknown}";

// Each returns out. A text longer than capacity - 1 is cut at its end; out
// is NUL-terminated whenever capacity is not 0.
char* formatNumber(uint32_t value, char* out, std::size_t capacity);
// "{unknown}" for the unset value 0xFFFFFFFF, "{invalid}" for 0 unless
// zeroAllowed, else the grouped number.
char* formatNumberOrMark(uint32_t value, char* out, std::size_t capacity, bool zeroAllowed);
// A negative value comes out in parentheses: -1234 gives "(1.234)".
char* formatNumber64(int64_t value, char* out, std::size_t capacity);

// About three significant digits and a unit: "1023 Byte", "0.95 MB".
// Returns a static buffer that the next call overwrites.
const char* formatSize(uint64_t bytes);

} // namespace ploverdane
