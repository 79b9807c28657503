// Groups a plain decimal number for the log: digits in threes from the right
// joined by ".", a negative number in parentheses ("-1234" -> "(1.234)").
// On Windows the locale service does it with a fixed format, so the user's
// regional settings never change the log; elsewhere our own code gives the
// same texts.
#pragma once

#include <cstddef>

namespace ploverdane {

// The longest grouped text of a signed 64-bit number, "(9.223.372.036.854.775.808)",
// has 27 characters.
constexpr std::size_t GROUPED_TEXT_MAX = 32;

// digits: an optional "-" and decimal digits without leading zeros.
// Writes at most capacity bytes into out, NUL-terminated whenever capacity
// is not 0; a text that does not fit is cut at its end.
void groupDigits(const char* digits, char* out, std::size_t capacity);

} // namespace ploverdane
