/*
 * Checks the arithmetic a DomainAllocation offers over its stored addresses and sector counts:
 * sizes, last sectors and totals, each in original and patched mode. A fresh record is checked
 * first, then a table of cases sets only the input fields and compares the derived values for both
 * modes. The remaining tests cover the per-file title sizes, which count from one, and the
 * wrapping of their sum. Each test builds its own records, so none depends on another's order.
 */
#include "engine/allocation_table.h"

#include <ostream>

#include <gtest/gtest.h>

#include "common/mirvalen_exception.h"
#include "ploverdane.h"

namespace ploverdane {
namespace {

constexpr uint32_t UNSET = UNSET_ADDRESS;

TEST(DomainAllocation, FreshRecordHasNothingSetInEitherMode)
{
    const AllocationTable table(3); // how the pass sizes a table
    for (const DomainAllocation& record : table) {
        // The parentheses around the expected pair keep its comma from splitting the macro's
        // arguments.
        for (const AddressPair* pair :
             {&record.start, &record.endAddress, &record.ifoEndAddress, &record.menuVobStart, &record.titleVobStart})
            EXPECT_EQ(*pair, (AddressPair{UNSET, UNSET}));
        EXPECT_EQ(record.menuVobSize, 0u);
        EXPECT_EQ(record.domainType, DOMAIN_TYPE_NONE);
        EXPECT_EQ(record.titleSetNumber, 0u);
        for (bool patched : {false, true}) {
            EXPECT_EQ(record.ifoSize(patched), 0u);
            EXPECT_EQ(record.menuVobEnd(patched), UNSET);
            EXPECT_EQ(record.titleVobsEnd(patched), UNSET);
        }
        EXPECT_EQ(record.titleVobsTotal(), 0u);
    }
}

// Every derived value for both modes, from records that set only what the case needs.
struct DerivedCase {
    const char* name;
    AddressPair ifoEnd, menuStart, titleStart;
    uint32_t menuSize;
    std::array<uint32_t, 9> titleSizes;
    AddressPair expectedIfoSize, expectedMenuEnd, expectedTitleEnd; // [original, patched]
};

// An end is the last sector, start + size - 1: a menu at 12 with 100 sectors ends at 111, and
// titles at 10 with 100 + 200 + 300 end at 609. An unset start or a zero size leaves the end
// UNSET, even where the other mode has one.
const DerivedCase DERIVED_CASES[] = {
    {"IfoEndOfZeroIsOneSector",
     {0, 19},
     {UNSET, UNSET},
     {UNSET, UNSET},
     0,
     {},
     {1, 20},
     {UNSET, UNSET},
     {UNSET, UNSET}},
    {"MenuEndNeedsASize", {11, 11}, {12, 12}, {UNSET, UNSET}, 0, {}, {12, 12}, {UNSET, UNSET}, {UNSET, UNSET}},
    {"MenuEndNeedsAStart", {11, 11}, {UNSET, 12}, {UNSET, UNSET}, 100, {}, {12, 12}, {UNSET, 111}, {UNSET, UNSET}},
    {"VmgHasNoTitleVobEnd", {11, 11}, {12, 12}, {UNSET, UNSET}, 100, {}, {12, 12}, {111, 111}, {UNSET, UNSET}},
    {"TitleVobsEndInTheirOwnMode",
     {19, 19},
     {0, 0},
     {UNSET, 10},
     0,
     {100, 200, 300},
     {20, 20},
     {UNSET, UNSET},
     {UNSET, 609}},
    {"TitleVobsEndNeedsASize", {19, 19}, {0, 0}, {20, 22}, 0, {}, {20, 20}, {UNSET, UNSET}, {UNSET, UNSET}},
    {"LaterTitleVobsCountAfterAnEmptyOne",
     {19, 19},
     {0, 0},
     {20, 20},
     0,
     {100, 0, 50},
     {20, 20},
     {UNSET, UNSET},
     {169, 169}},
};

// Must stay in DerivedCase's namespace, where GoogleTest finds it by argument-dependent lookup.
void PrintTo(const DerivedCase& c, std::ostream* out) { *out << c.name; }

class DerivedValues : public testing::TestWithParam<DerivedCase> {};

TEST_P(DerivedValues, FollowTheChosenMember)
{
    const DerivedCase& c = GetParam();
    DomainAllocation record;
    record.ifoEndAddress = c.ifoEnd;
    record.menuVobStart = c.menuStart;
    record.titleVobStart = c.titleStart;
    record.menuVobSize = c.menuSize;
    record.titleVobSizes = c.titleSizes;
    for (int mode = 0; mode < 2; ++mode) {
        const bool patched = mode == 1;
        SCOPED_TRACE(patched ? "patched" : "original");
        EXPECT_EQ(record.ifoSize(patched), c.expectedIfoSize[mode]);
        EXPECT_EQ(record.menuVobEnd(patched), c.expectedMenuEnd[mode]);
        EXPECT_EQ(record.titleVobsEnd(patched), c.expectedTitleEnd[mode]);
    }
}

// Row names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(DomainAllocation, DerivedValues, testing::ValuesIn(DERIVED_CASES),
                         [](const testing::TestParamInfo<DerivedCase>& row) { return row.param.name; });

TEST(DomainAllocation, TitleVobSizeIsCountedFromFileOne)
{
    DomainAllocation record;
    record.titleVobSizes = {11, 12, 13, 0, 15, 16, 17, 18, 19};
    for (uint32_t k = 1; k <= 9; ++k) EXPECT_EQ(record.titleVobSize(k), k == 4 ? 0u : 10 + k) << "file " << k;
}

TEST(DomainAllocation, TitleVobSizeOutsideOneToNineFailsWithoutAName)
{
    const DomainAllocation record;
    for (uint32_t k : {0u, 10u, UNSET}) {
        try {
            record.titleVobSize(k);
            // Reached only when the call returns; being non-fatal, it lets the remaining values
            // run.
            ADD_FAILURE() << "file " << k << " did not fail";
        } catch (const Mirvalen::_mirvalen_exception& error) {
            EXPECT_EQ(error.code, ERR_TOO_MANY_VOB_FILES) << "file " << k;
            EXPECT_EQ(error.fileName(), nullptr);
        }
    }
}

TEST(DomainAllocation, TitleVobsTotalWrapsLikeASectorCount)
{
    DomainAllocation record;
    record.titleVobSizes = {0x7FFFF, 0x7FFFF, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(record.titleVobsTotal(), 0xFFFFFu);
    // The short list zeroes the other seven entries, so file nine's 1 from above is gone, and
    // 0xFFFFFFFF + 2 wraps to 1 in 32 bits.
    record.titleVobSizes = {0xFFFFFFFFu, 2};
    EXPECT_EQ(record.titleVobsTotal(), 1u);
}

} // namespace
} // namespace ploverdane
