#include "common/digit_grouping.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace ploverdane {
namespace {

// Appends characters while room remains, keeping one byte for the NUL.
class BoundedText {
public:
    BoundedText(char* out, std::size_t capacity) : out_(out), room_(capacity - 1) {}
    ~BoundedText() { *out_ = '\0'; }
    BoundedText(const BoundedText&) = delete;
    BoundedText& operator=(const BoundedText&) = delete;

    void put(char c)
    {
        if (room_ == 0) return;
        *out_++ = c;
        --room_;
    }
    void put(const char* text)
    {
        while (*text != '\0') put(*text++);
    }

private:
    char* out_;
    std::size_t room_;
};

// Digits in threes from the right, a negative number in parentheses.
void groupPortably(const char* digits, BoundedText& text)
{
    const bool negative = digits[0] == '-';
    if (negative) ++digits;
    const std::size_t length = std::strlen(digits);
    if (negative) text.put('(');
    for (std::size_t i = 0; i < length; ++i) {
        if (i > 0 && (length - i) % 3 == 0) text.put('.');
        text.put(digits[i]);
    }
    if (negative) text.put(')');
}

#if defined(_WIN32)

// The longest grouped text of a signed 64-bit number,
// "(9.223.372.036.854.775.808)", has 27 characters.
constexpr std::size_t GROUPED_TEXT_MAX = 32;

// Every field fixed, so that the user's regional settings do not matter.
// The locale service fails outright on a short buffer, so it writes into
// room for any 64-bit number and the caller's buffer gets what fits.
// Returns false when it gave no text: some implementations render a lone
// "0" as nothing when LeadingZero is 0.
bool groupWithLocaleService(const char* digits, BoundedText& text)
{
    char decimalSeparator[] = ",";
    char thousandSeparator[] = ".";
    NUMBERFMTA format{};
    format.NumDigits = 0;
    format.LeadingZero = 0;
    format.Grouping = 3;
    format.lpDecimalSep = decimalSeparator;
    format.lpThousandSep = thousandSeparator;
    format.NegativeOrder = 0; // "(1.234)"
    char grouped[GROUPED_TEXT_MAX];
    const int written =
        GetNumberFormatA(LOCALE_USER_DEFAULT, 0, digits, &format, grouped, static_cast<int>(sizeof grouped));
    if (written == 0 || grouped[0] == '\0') return false;
    text.put(grouped);
    return true;
}

#endif

} // namespace

void groupDigits(const char* digits, char* out, std::size_t capacity)
{
    if (capacity == 0) return;
    BoundedText text(out, capacity);
#if defined(_WIN32)
    if (groupWithLocaleService(digits, text)) return;
#endif
    groupPortably(digits, text);
}

} // namespace ploverdane
