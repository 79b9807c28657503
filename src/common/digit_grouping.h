// Groups a plain decimal number for the log: digits in threes from the right
// joined by ".", a negative number in parentheses ("-1234" -> "(1.234)").
// On Windows the locale service does it with a fixed format, so the user's
// regional settings never change the log; elsewhere, and wherever that
// service gives no text, our own code gives the same texts.
#pragma once

#include <cstddef>

namespace ploverdane {

// digits: an optional "-" and decimal digits without leading zeros.
// Writes at most capacity bytes into out, NUL-terminated whenever capacity
// is not 0; a text that does not fit is cut at its end.
void groupDigits(const char* digits, char* out, std::size_t capacity);

} // namespace ploverdane
