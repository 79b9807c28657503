// `ploverdane fix`: the fields end up where the layout says, VOB files are
// never touched, a failed run changes nothing, names of either case work.
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

#include "cli/cli_runner.h"
#include "support/byte_access.h"
#include "support/expected_layout.h"
#include "support/set_builder.h"
#include "support/temp_dir.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

// A VOB file as it stands on disk: content, inode and modification time.
std::string vobIdentity(const fs::path& vob)
{
    struct stat info {};
    ::stat(vob.c_str(), &info);
    return readFileText(vob) + "|inode " + std::to_string(info.st_ino) + "|mtime " +
           std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

std::map<std::string, std::string> vobIdentities(const SetFiles& set)
{
    std::map<std::string, std::string> vobs;
    auto add = [&](const DomainFiles& domain) {
        if (domain.menuVob) vobs[domain.menuVob->string()] = vobIdentity(*domain.menuVob);
        for (const fs::path& vob : domain.titleVobs) vobs[vob.string()] = vobIdentity(vob);
    };
    add(set.vmg);
    for (const DomainFiles& vts : set.titleSets)
        if (vts.present) add(vts);
    return vobs;
}

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Fixes the set and shows the result: the layout's fields everywhere, VOB
// files as they were, no file added or removed, and a clean second check.
void expectFixBringsToLayout(const BuiltSet& set, const ExpectedLayout& layout)
{
    const auto vobsBefore = vobIdentities(set);
    const auto namesBefore = namesIn(set.dir);

    const CliResult fix = runCli({"fix", set.dir.string()});
    ASSERT_EQ(fix.exitStatus, 0) << fix.err;
    EXPECT_EQ(fix.err, "");
    EXPECT_TRUE(matchesLayout(set, layout));
    EXPECT_EQ(vobIdentities(set), vobsBefore);
    EXPECT_EQ(namesIn(set.dir), namesBefore);

    const CliResult check = runCli({"check", set.dir.string()});
    EXPECT_EQ(check.exitStatus, 0) << check.out << check.err;
}

// A small set of three title sets whose title starts and VTS_EA of title
// set 1 are stale, as after title set 1 grew.
SetPlan staleSetDescription()
{
    SetPlan description;
    description.vmg.menuVob = 5;
    description.titleSets = {titleSet({20, 7}, VobSize(3)), titleSet({4}), titleSet({9}, VobSize(2))};
    description.titleSets[0].fields.vtsEa = 30;
    description.titles = std::vector<Title>{{1, 1, std::nullopt}, {2, 1, 40u}, {3, 1, 50u}};
    return description;
}

// By hand: VMG 3 + 5 + 3 = 11 sectors; title set 1 at 11, 3 + 3 + 27 + 3 =
// 36; title set 2 at 47, 3 + 4 + 3 = 10; title set 3 at 57, 3 + 2 + 9 + 3.
ExpectedLayout staleSetLayout()
{
    return handWorkedLayout({10, 2, 3}, {{11, 35, 2, 3, 6}, {47, 9, 2, 0, 3}, {57, 16, 2, 3, 5}});
}

} // namespace

TEST(CliFix, BringsTheRealSetsToTheLayoutAndLeavesTheirVobFilesAlone)
{
    for (const char* sample : {"stale", "grown", "consistent"}) {
        SCOPED_TRACE(sample);
        TempDir dir;
        expectFixBringsToLayout(builtSetOf(copySample(sample, dir.path()) / "VIDEO_TS"), sampleLayout(sample));
    }
}

TEST(CliFix, ConsistentSetIsNotRewritten)
{
    TempDir dir;
    const fs::path videoTs = copySample("consistent", dir.path()) / "VIDEO_TS";
    struct stat before {};
    ::stat((videoTs / "VIDEO_TS.IFO").c_str(), &before);
    const auto state = folderState(videoTs);

    const CliResult fix = runCli({"fix", videoTs.string()});
    EXPECT_EQ(fix.exitStatus, 0) << fix.err;
    EXPECT_EQ(folderState(videoTs), state);
    struct stat after {};
    ::stat((videoTs / "VIDEO_TS.IFO").c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the IFO was replaced by an identical copy";
}

// Names in lower case or mixed are found and kept. (A title set missing from
// the middle is refused: cli_incomplete_set_test.cpp.)
TEST(CliFix, FindsNamesOfAnyCase)
{
    struct Case {
        const char* name;
        bool mixCase;
    } cases[] = {
        {"lower case", false},
        {"mixed case", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        SetPlan description = staleSetDescription();
        description.lowerCaseNames = true;
        BuiltSet set = build(description, dir.path() / "video_ts");
        if (c.mixCase) {
            const fs::path upper = set.dir / "VTS_02_0.IFO";
            fs::rename(set.titleSet(2).ifo, upper);
            set.titleSets[1].ifo = upper;
        }
        const CliResult check = runCli({"check", dir.path().string()});
        EXPECT_EQ(check.exitStatus, 1) << check.err;
        expectFixBringsToLayout(set, staleSetLayout());
    }
}

TEST(CliFix, FailedRunLeavesEveryByteAndFileOfTheFolderAsItWas)
{
    struct Case {
        const char* name;
        void (*damage)(const fs::path& videoTs);
        const char* code;
        const char* sample = "stale";
        uint64_t fileSizeLimit = 0;
    } cases[] = {
        {"missing title VOB", [](const fs::path& v) { fs::remove(v / "VTS_03_1.VOB"); }, "ERR_FILE_MISSING"},
        {"wrong IFO identifier", [](const fs::path& v) { pokeBytes(v / "VTS_03_0.IFO", 0, "DVDVIDEO-XYZ"); },
         "ERR_BAD_IDENTIFIER"},
        {"wrong BUP identifier", [](const fs::path& v) { pokeBytes(v / "VIDEO_TS.BUP", 9, "VTS"); },
         "ERR_BAD_IDENTIFIER"},
        {"menu VOB of the wrong size", [](const fs::path& v) { resizeFile(v / "VTS_03_0.VOB", 2048); },
         "ERR_SIZE_MISMATCH"},
        // The VMG's BUP copy is written, then the larger VTS_01_0.BUP copy
        // fails: the run ends after temporary files exist.
        {"copy that cannot be written", [](const fs::path& v) { poke32(v / "VIDEO_TS.IFO", 12, 1000); },
         "VTS_01_0.BUP: cannot write the patched copy: File too large; every replaced file was put back, nothing "
         "was changed",
         "grown", 16384},
    };
    for (const Case& c : cases) {
        for (bool backup : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (backup ? " with --backup" : ""));
            TempDir dir;
            const fs::path videoTs = copySample(c.sample, dir.path()) / "VIDEO_TS";
            c.damage(videoTs);
            const auto before = folderState(videoTs);

            std::vector<std::string> args{"fix", videoTs.string()};
            if (backup) args.push_back("--backup");
            CliOptions options;
            options.fileSizeLimit = c.fileSizeLimit;
            const CliResult fix = runCli(args, {}, options);
            EXPECT_EQ(fix.exitStatus, 2);
            EXPECT_NE(fix.err.find(c.code), std::string::npos) << fix.err;
            EXPECT_EQ(folderState(videoTs), before);
        }
    }
}

TEST(CliFix, BackupKeepsExactlyTheReplacedFilesAndTheirModes)
{
    TempDir dir;
    const fs::path videoTs = copySample("grown", dir.path()) / "VIDEO_TS";
    fs::permissions(videoTs / "VTS_01_0.IFO", fs::perms(0640));
    const auto before = folderState(videoTs);

    const CliResult fix = runCli({"fix", "--backup", videoTs.string()});
    ASSERT_EQ(fix.exitStatus, 0) << fix.err;
    const auto after = folderState(videoTs);
    size_t backups = 0;
    for (const auto& [name, state] : after) {
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".bak") != 0) {
            EXPECT_TRUE(before.count(name)) << name << " was left behind";
            continue;
        }
        ++backups;
        const std::string original = name.substr(0, name.size() - 4);
        ASSERT_TRUE(before.count(original)) << name;
        EXPECT_EQ(state, before.at(original)) << name << " is not the old " << original;
        EXPECT_NE(after.at(original), before.at(original)) << name << " kept for a file that did not change";
    }
    for (const auto& [name, state] : before) {
        const bool replaced = after.at(name) != state;
        EXPECT_EQ(replaced, after.count(name + ".bak") == 1) << name;
        // The mode is part of the state; only the content may differ.
        EXPECT_EQ(after.at(name).substr(0, after.at(name).find(',')), state.substr(0, state.find(','))) << name;
    }
    EXPECT_EQ(backups, 4u) << "grown changes the IFO and BUP of the VMG and of title set 1";
}
