/*
 * Checks the texts made for numbers and byte sizes: digit grouping, marks for special values, size
 * units, and what happens when the buffer is too small. Small helpers call the formatters with
 * full-sized buffers and compare whole strings. The tables drive parameterized tests, in which
 * each row gives the input, the expected text and the test's name. The remaining tests fill a
 * buffer with '#' beforehand, so that any byte written or left alone can be told apart.
 */
#include "common/number_format.h"

#include <cstring>
#include <limits>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace ploverdane {
namespace {

// All 32 bits set: numberOrMark gives a mark for it, number gives its digits.
constexpr uint32_t UNSET = 0xFFFFFFFFu;

std::string number(uint32_t value)
{
    char text[NUMBER_TEXT_BYTES];
    // The return type copies the characters into a string before the local buffer goes away.
    return formatNumber(value, text, sizeof text);
}

std::string numberOrMark(uint32_t value, bool zeroAllowed)
{
    char text[NUMBER_TEXT_BYTES];
    return formatNumberOrMark(value, text, sizeof text, zeroAllowed);
}

std::string number64(int64_t value)
{
    char text[NUMBER64_TEXT_BYTES];
    return formatNumber64(value, text, sizeof text);
}

TEST(FormatNumber, GroupsThreeDigitsFromTheRight)
{
    EXPECT_EQ(number(0), "0");
    EXPECT_EQ(number(12), "12");
    EXPECT_EQ(number(999), "999");
    EXPECT_EQ(number(1000), "1.000");
    EXPECT_EQ(number(100000), "100.000");
    EXPECT_EQ(number(1234567), "1.234.567");
    EXPECT_EQ(number(UNSET), "4.294.967.295"); // only the marking form treats it as unset
}

TEST(FormatNumberOrMark, MarksTheSentinelsOnly)
{
    for (bool zeroAllowed : {false, true}) {
        SCOPED_TRACE(zeroAllowed ? "zero allowed" : "zero not allowed");
        EXPECT_EQ(numberOrMark(UNSET, zeroAllowed), "{unknown}");
        // One below the sentinel must still come out as a plain number.
        EXPECT_EQ(numberOrMark(0xFFFFFFFEu, zeroAllowed), "4.294.967.294");
        EXPECT_EQ(numberOrMark(1, zeroAllowed), "1");
    }
    EXPECT_EQ(numberOrMark(0, true), "0");
    EXPECT_EQ(numberOrMark(0, false), "{invalid}");
}

TEST(FormatNumber64, HoldsEveryValueWithoutCutting)
{
    EXPECT_EQ(number64(0), "0");
    // 13 digits and 4 dots make the 17 characters.
    EXPECT_EQ(number64(1000000000000), "1.000.000.000.000"); // 17 characters
    EXPECT_EQ(number64(8797169143808), "8.797.169.143.808");
    EXPECT_EQ(number64(std::numeric_limits<int64_t>::max()), "9.223.372.036.854.775.807");
    // Negative values are written in parentheses, without a minus sign.
    EXPECT_EQ(number64(-1), "(1)");
    EXPECT_EQ(number64(-999), "(999)");
    EXPECT_EQ(number64(-1234), "(1.234)");
    // The magnitude of the minimum does not fit in int64_t, so plainly negating the value would
    // overflow. At 27 characters and a NUL it is also the longest text here.
    EXPECT_EQ(number64(std::numeric_limits<int64_t>::min()), "(9.223.372.036.854.775.808)");
}

// A short buffer gets the start of the text and its NUL, and nothing past it.
struct BoundCase {
    const char* name;
    // The rows use lambdas without captures, which convert to this plain function pointer; each
    // fixes its own value and passes on the buffer and capacity.
    char* (*format)(char* out, std::size_t capacity);
    std::size_t capacity;
    const char* expected;
};

// The capacity includes the NUL: 5 leaves room for the four characters 1.23. The longest 32-bit
// text has 13 characters and needs 14 bytes, so 13 cuts its last digit, while {invalid} with 9
// characters fits exactly in 10.
const BoundCase BOUND_CASES[] = {
    {"NumberInOneByte", [](char* out, std::size_t n) { return formatNumber(1234567, out, n); }, 1, ""},
    {"NumberCut", [](char* out, std::size_t n) { return formatNumber(1234567, out, n); }, 5, "1.23"},
    {"LongestNumberOneShort", [](char* out, std::size_t n) { return formatNumber(UNSET, out, n); }, 13, "4.294.967.29"},
    {"NegativeCut", [](char* out, std::size_t n) { return formatNumber64(-1234567, out, n); }, 4, "(1."},
    {"Number64InSixteen",
     [](char* out, std::size_t n) { return formatNumber64(std::numeric_limits<int64_t>::min(), out, n); }, 16,
     "(9.223.372.036."},
    {"MarkCut", [](char* out, std::size_t n) { return formatNumberOrMark(UNSET, out, n, true); }, 4, "{un"},
    {"MarkExactFit", [](char* out, std::size_t n) { return formatNumberOrMark(0, out, n, false); }, 10, "{invalid}"},
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of BoundCase;
// failures then show the row's name.
void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.name; }

class BoundedOutput : public testing::TestWithParam<BoundCase> {};

TEST_P(BoundedOutput, StopsAtTheCapacity)
{
    const BoundCase& c = GetParam();
    // Must stay larger than the largest capacity in the table, 16, because the test reads the byte
    // at that index.
    char buffer[24];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(c.format(buffer, c.capacity), buffer);
    EXPECT_STREQ(buffer, c.expected);
    // The first byte past the allowed range still holds the filler.
    EXPECT_EQ(buffer[c.capacity], '#');
}

INSTANTIATE_TEST_SUITE_P(NumberTexts, BoundedOutput, testing::ValuesIn(BOUND_CASES),
                         [](const testing::TestParamInfo<BoundCase>& row) { return row.param.name; });

TEST(NumberTexts, NoCapacityWritesNothing)
{
    // With a capacity of 0 not even the terminating NUL may be stored.
    char untouched = '#';
    formatNumber(1, &untouched, 0);
    formatNumberOrMark(UNSET, &untouched, 0, true);
    formatNumber64(-1, &untouched, 0);
    EXPECT_EQ(untouched, '#');
}

TEST(FormatNumberOrMark, FillsTheRestOfTheBufferWithNuls)
{
    char buffer[NUMBER_TEXT_BYTES];
    std::memset(buffer, '#', sizeof buffer);
    formatNumberOrMark(0, buffer, sizeof buffer, false);
    EXPECT_STREQ(buffer, "{invalid}");
    // Starts at index 9, the terminator, and goes through to the end of the buffer.
    for (std::size_t i = std::strlen("{invalid}"); i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '\0') << "byte " << i;
}

// For example, 999999 is still divided by 1024 and gives 977 KB, while 1000000 is divided by
// 1048576 and gives 0.95 MB.
struct SizeCase {
    uint64_t bytes;
    const char* text;
};

// Unit steps (Byte/KB at 1024, then decimal thresholds over binary divisors),
// exact powers of ten of the scaled value, and sizes past 1000 units, where
// the precision turns negative and printf falls back to six decimals.
const SizeCase SIZE_CASES[] = {
    {0, "0 Byte"},
    {1, "1 Byte"},
    {1023, "1023 Byte"},
    {1024, "1.00 KB"},
    {1536, "1.50 KB"},
    {10239, "10.00 KB"},
    {10240, "10.0 KB"},
    {102400, "100 KB"},
    {999999, "977 KB"},
    {1000000, "0.95 MB"},
    {104857600, "100 MB"},
    {999999999, "954 MB"},
    {1000000000, "0.93 GB"},
    {4294967295u, "4.00 GB"},
    {4294967296u, "4.00 GB"},
    {4700000000u, "4.38 GB"},
    {uint64_t{10} << 30, "10.0 GB"},
    {uint64_t{999} << 30, "999 GB"},
    {uint64_t{1000} << 30, "1000.000000 GB"},
    {8797169143808u, "8193.002216 GB"},
    {std::numeric_limits<uint64_t>::max(), "17179869184.000000 GB"}, // unsigned, never a negative count
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.bytes; }

class FormatSize : public testing::TestWithParam<SizeCase> {};

TEST_P(FormatSize, GivesAboutThreeSignificantDigits) { EXPECT_STREQ(formatSize(GetParam().bytes), GetParam().text); }

// The byte count becomes the test's name, so two rows may not share one.
INSTANTIATE_TEST_SUITE_P(Sizes, FormatSize, testing::ValuesIn(SIZE_CASES),
                         [](const testing::TestParamInfo<SizeCase>& row) { return std::to_string(row.param.bytes); });

} // namespace
} // namespace ploverdane
