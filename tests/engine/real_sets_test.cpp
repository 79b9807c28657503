// The shipped real DVD-Video sets, authored with dvdauthor, through the
// library: stale sets come out matching the layout, a real reader agrees,
// and the host's files are never written.
#include <cstdio>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/pass_fixtures.h"
#include "support/folder_set.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

// This is the shipped folder itself. Tests that repair or remove files must work on a copy, while
// read-only comparisons may use it directly.
fs::path sample(const std::string& name) { return fs::path(PLOVERDANE_SAMPLES_DIR) / name / "VIDEO_TS"; }

#if !defined(_WIN32) // libdvdread's reader is a Linux program
// The parameter is the sample name alone, because the reader check runs in one storage mode.
class RealSet : public ::testing::TestWithParam<std::string> {};
#endif
// A sample in one storage mode.
class RealSetInEachMode : public ::testing::TestWithParam<std::tuple<std::string, StorageMode>> {
protected:
    // The tuple order here and in inMemory must match the order of the arguments to Combine below.
    const std::string& sampleName() const { return std::get<0>(GetParam()); }
    bool inMemory() const { return isInMemory(std::get<1>(GetParam())); }
};

std::string sampleAndMode(const ::testing::TestParamInfo<std::tuple<std::string, StorageMode>>& info)
{
    // Joining both parts keeps the names unique when the same sample runs in several modes.
    return std::get<0>(info.param) + "_" + storageModeName(std::get<1>(info.param));
}

// Runs the library on a copy of the sample and takes the copies over.
void repair(const fs::path& dir, bool inMemory)
{
    HostOptions options;
    options.inMemory = inMemory;
    TestHost host(dir, options);
    // Taken before the run, so that the comparison below catches a write made by the library
    // itself rather than by the commit.
    const auto before = snapshotFolder(dir);
    const RunOutcome outcome = runOn(host);
    // On failure this returns from repair only. The caller carries on, and its layout check then
    // sees an unrepaired folder.
    ASSERT_EQ(outcome.result, 0) << outcome.log;
    EXPECT_EQ(snapshotFolder(dir), before) << "the run itself writes no file of the set";
    // This must stay after the snapshot comparison, since it is the step that changes the set's
    // files.
    host.commitReplacements();
}

#if !defined(_WIN32)
// What libdvdread reads from the set: key=value lines, messages as log=...
std::map<std::string, std::string> readWithLibdvdread(const fs::path& dir, std::vector<std::string>& messages)
{
    const std::string command = std::string(PLOVERDANE_DVDREAD_LAYOUT) + " '" + dir.string() + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::map<std::string, std::string> values;
    char line[4096];
    // If the reader could not be started the loop is skipped, and the exit check below reports it
    // as -1.
    while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        // fgets keeps the line end, which would make each value differ from the plain number it is
        // compared with.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        const size_t equals = text.find('=');
        // Messages are tested first because their text may itself contain an equals sign. They go
        // into a list, as a map would keep only the last one. Other lines split at the first
        // equals sign, and lines without one are dropped.
        if (text.rfind("log=", 0) == 0) messages.push_back(text.substr(4));
        else if (equals != std::string::npos) values[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // A reader that stops with an error fails the test here, even if it printed usable values
    // first.
    EXPECT_EQ(pipe ? pclose(pipe) : -1, 0) << command;
    return values;
}

// libdvdread's own notices on any folder: no CSS library, no device.
bool isAboutTheEnvironment(const std::string& message)
{
    return message.find("Encrypted DVD support unavailable") != std::string::npos ||
        message.find("Couldn't find device name") != std::string::npos;
}
#endif

} // namespace

TEST_P(RealSetInEachMode, RepairedSetMatchesTheLayoutAndASecondRunChangesNothing)
{
    TempDir dir;
    copyFolder(sample(sampleName()), dir.path());
    repair(dir.path(), inMemory());
    const BuiltSet set = setInFolder(dir.path());
    EXPECT_TRUE(matchesLayout(set, sampleLayout(sampleName())));
    // A new host starts with no replacements and reads the files just committed. It uses the
    // default options whatever mode the repair ran in.
    TestHost again(dir.path());
    const RunOutcome second = runOn(again);
    EXPECT_EQ(second.result, 0);
    // A result of 0 would also fit a run that patched something, so the log must show an empty
    // list of changes.
    EXPECT_NE(second.log.find("*\nnone\n---"), std::string::npos) << second.log;
}

TEST_P(RealSetInEachMode, FailedRunLeavesEveryFileAsItWas)
{
    TempDir dir;
    copyFolder(sample(sampleName()), dir.path());
    fs::remove(dir.path() / "VTS_02_1.VOB"); // the title cells need it
    // Taken after the removal, so the missing VOB is part of the expected state.
    const auto before = snapshotFolder(dir.path());
    HostOptions options;
    options.inMemory = inMemory();
    TestHost host(dir.path(), options);
    const RunOutcome outcome = runOn(host);
    EXPECT_EQ(outcome.result, ERR_FILE_MISSING);
    EXPECT_EQ(recordedName(outcome.info), "VTS_02_1.VOB");
    EXPECT_EQ(snapshotFolder(dir.path()), before);
    // Unchanged files are not enough: the host must not have been handed any patched copy either.
    EXPECT_TRUE(host.replacements().empty());
}

INSTANTIATE_TEST_SUITE_P(Samples, RealSetInEachMode,
                         ::testing::Combine(::testing::Values("consistent", "stale", "grown"), eachStorageMode()),
                         sampleAndMode);

#if !defined(_WIN32)
TEST_P(RealSet, LibdvdreadReadsTheRepairedLayoutWithoutWarnings)
{
    TempDir dir;
    copyFolder(sample(GetParam()), dir.path());
    // File storage only; the tests above already compare both modes with the same layout.
    repair(dir.path(), false);
    const ExpectedLayout layout = sampleLayout(GetParam());
    std::vector<std::string> messages;
    std::map<std::string, std::string> read = readWithLibdvdread(dir.path(), messages);
    // A key the reader did not print yields an empty text, which equals no number, so a missing
    // value fails instead of being skipped.
    auto is = [&](const std::string& key, uint32_t value) { EXPECT_EQ(read[key], std::to_string(value)) << key; };
    is("vmg_last_sector", layout.vmg.endAddress);
    is("vmgi_last_sector", layout.vmg.ifoEndAddress);
    is("vmgm_vobs", layout.vmg.menuVobStart);
    // Title sets are numbered from 1, both in the reader's keys and in titleSet.
    for (unsigned t = 1; t <= layout.titleSets.size(); ++t) {
        const std::string prefix = "vts." + std::to_string(t) + ".";
        is(prefix + "vts_last_sector", layout.titleSet(t).endAddress);
        is(prefix + "vtsi_last_sector", layout.titleSet(t).ifoEndAddress);
        is(prefix + "vtsm_vobs", layout.titleSet(t).menuVobStart);
        is(prefix + "vtstt_vobs", layout.titleSet(t).titleVobStart);
    }
    int titles = 0;
    // Titles are read until the first number the reader did not print. The count is checked
    // afterwards, because a reader that printed no titles would otherwise pass without one
    // comparison.
    for (int i = 1; read.count("title." + std::to_string(i) + ".title_set_nr"); ++i, ++titles) {
        const unsigned vtsn = static_cast<unsigned>(std::stoul(read["title." + std::to_string(i) + ".title_set_nr"]));
        // A title's start sector must be that of the title set it names, so several titles may
        // share one value.
        is("title." + std::to_string(i) + ".title_set_sector", layout.startOf(vtsn));
    }
    EXPECT_EQ(titles, 5);
    for (const std::string& message : messages) EXPECT_TRUE(isAboutTheEnvironment(message)) << message;
}

INSTANTIATE_TEST_SUITE_P(Samples, RealSet, ::testing::Values("consistent", "stale", "grown"));
#endif

TEST(RealSets, StaleSamplesReallyAreStale)
{
    // Otherwise the tests above would prove nothing about repairs.
    for (const char* name : {"stale", "grown"})
        EXPECT_FALSE(matchesLayout(setInFolder(sample(name)), sampleLayout(name))) << name;
    // The consistent sample must match, which shows that the mismatches above come from stale
    // addresses and not from a comparison that rejects every sample.
    EXPECT_TRUE(matchesLayout(setInFolder(sample("consistent")), sampleLayout("consistent")));
}
