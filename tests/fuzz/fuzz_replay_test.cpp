// The fuzz target's logic without libFuzzer: the seeds and every input kept
// in tests/fuzz/regressions/ (inputs that once found a fault) run clean.
#include <filesystem>

#include <gtest/gtest.h>

#include "fuzz/fuzz_entry.h"
#include "fuzz/fuzz_seeds.h"
#include "support/byte_access.h"
#include "support/temp_dir.h"

using namespace ploverdane_fuzz;
namespace fs = std::filesystem;

TEST(FuzzReplay, SeedsRunCleanWithTheResultTheyWereMadeFor)
{
    ploverdane_test::TempDir work;
    for (const FuzzSeed& seed : fuzzSeeds()) {
        SCOPED_TRACE(seed.name);
        // What the seed encodes decodes to the same bytes again.
        const FuzzSet decoded = decodeFuzzSet(seed.input.data(), seed.input.size());
        EXPECT_EQ(encodeFuzzSet(decoded), seed.input);
        const FuzzOutcome outcome = runFuzzInput(seed.input.data(), seed.input.size(), work.path());
        EXPECT_EQ(outcome.violation, "");
        if (decoded.answers.empty()) {
            EXPECT_EQ(outcome.result, 0);
        } else {
            EXPECT_EQ(outcome.result, decoded.answers.front().value); // the refused copy
        }
    }
}

TEST(FuzzReplay, KeptInputsRunClean)
{
    ploverdane_test::TempDir work;
    int replayed = 0;
    for (const auto& entry : fs::directory_iterator(PLOVERDANE_FUZZ_REGRESSIONS_DIR)) {
        if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.' || entry.path().extension() == ".md")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const ploverdane_test::Bytes input = ploverdane_test::readFileBytes(entry.path());
        EXPECT_EQ(runFuzzInput(input.data(), input.size(), work.path()).violation, "");
        ++replayed;
    }
    EXPECT_GE(replayed, 2) << "the kept inputs are gone from " << PLOVERDANE_FUZZ_REGRESSIONS_DIR;
}

TEST(FuzzReplay, EveryByteStringDecodes)
{
    // Cut anywhere, a seed still decodes and runs: missing bytes are zeros.
    ploverdane_test::TempDir work;
    const FuzzSeed seed = fuzzSeeds().at(1);
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{40}, seed.input.size() / 2}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(runFuzzInput(seed.input.data(), cut, work.path()).violation, "");
    }
}
