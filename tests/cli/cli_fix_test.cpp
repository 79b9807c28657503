// `ploverdane fix`: the fields end up where the layout says, VOB files are
// never touched, a failed run changes nothing, names of either case work.
#include <algorithm>
#include <cstdlib>
#include <regex>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cli/cli_runner.h"
#include "cli/fix_scenario.h"
#include "cli/mount.h"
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
         "VTS_01_0.BUP: cannot write the patched copy: File too large; nothing was changed", "grown", 16384},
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

// --backup keeps the replaced files, with their modes, in a new folder
// beside the disc's folder: nothing is left inside VIDEO_TS, and an image of
// the disc's folder holds no backup.
TEST(CliFix, BackupKeepsExactlyTheReplacedFilesBesideTheDiscsFolder)
{
    TempDir dir;
    const fs::path videoTs = copySample("grown", dir.path()) / "VIDEO_TS";
    fs::permissions(videoTs / "VTS_01_0.IFO", fs::perms(0640));
    const auto before = folderState(videoTs);

    const CliResult fix = runCli({"fix", "--backup", videoTs.string()});
    ASSERT_EQ(fix.exitStatus, 0) << fix.err;
    const auto after = folderState(videoTs);
    const auto backups = backupFoldersBeside(videoTs);
    ASSERT_EQ(backups.size(), 1u);
    const std::string& folder = backups.begin()->first;
    EXPECT_TRUE(std::regex_match(folder, std::regex(R"(grown\.ploverdane-backup-\d{8}T\d{6}Z)"))) << folder;
    EXPECT_NE(fix.out.find("The old files are kept in " + (dir.path() / folder).string() + ".\n"), std::string::npos)
        << fix.out;
    const FolderState& kept = backups.begin()->second;
    for (const auto& [name, state] : before) {
        ASSERT_TRUE(after.count(name)) << name;
        const bool replaced = after.at(name) != state;
        EXPECT_EQ(replaced, kept.count(name) == 1) << name;
        if (replaced) {
            EXPECT_EQ(kept.at(name), state) << name << " is not the old one";
        }
        // The mode is part of the state; only the content may differ.
        EXPECT_EQ(after.at(name).substr(0, after.at(name).find(',')), state.substr(0, state.find(','))) << name;
    }
    EXPECT_EQ(after.size(), before.size()) << "something was left inside VIDEO_TS";
    EXPECT_EQ(kept.size(), 4u) << "grown changes the IFO and BUP of the VMG and of title set 1";

    // A second backup never touches the first: a new folder, numbered when
    // the second comes within the same second. VIDEO_TS/ with its slash
    // still names the same disc folder.
    fs::copy_file(fs::path(PLOVERDANE_SAMPLES_DIR) / "stale" / "VIDEO_TS" / "VIDEO_TS.IFO", videoTs / "VIDEO_TS.IFO",
                  fs::copy_options::overwrite_existing);
    const CliResult again = runCli({"fix", "--backup", videoTs.string() + "/"});
    ASSERT_EQ(again.exitStatus, 0) << again.err;
    const auto both = backupFoldersBeside(videoTs);
    EXPECT_EQ(both.size(), 2u);
    EXPECT_EQ(both.at(folder), kept);
    for (const auto& entry : fs::directory_iterator(videoTs.parent_path()))
        EXPECT_EQ(entry.path(), videoTs) << "a backup inside the disc's folder";

    if (std::system("command -v genisoimage >/dev/null && command -v isoinfo >/dev/null") != 0) return;
    const fs::path image = dir.path() / "image.iso";
    ASSERT_EQ(std::system(("genisoimage -quiet -dvd-video -o '" + image.string() + "' '" +
                           videoTs.parent_path().string() + "' 2>/dev/null")
                              .c_str()),
              0);
    const std::string listing = dir.file("listing.txt");
    ASSERT_EQ(std::system(("isoinfo -l -i '" + image.string() + "' > '" + listing + "'").c_str()), 0);
    const std::string text = readFileText(listing);
    EXPECT_NE(text.find("VIDEO_TS.IFO;1"), std::string::npos) << text;
    EXPECT_EQ(text.find(".BAK"), std::string::npos) << text;
}

// --backup=DIR: exactly there, and only a folder that does not exist yet;
// where no backup folder can be made, fix is refused before anything
// changes, naming --backup=DIR as the way out.
TEST(CliFix, BackupFolderIsNewOrTheFixIsRefusedBeforeAnythingChanges)
{
    TempDir dir, elsewhere;
    const fs::path videoTs = copySample("stale", dir.path()) / "VIDEO_TS";
    const auto before = folderState(videoTs);
    const fs::path chosen = elsewhere.path() / "kept";

    fs::create_directory(chosen);
    const CliResult taken = runCli({"fix", "--backup=" + chosen.string(), videoTs.string()});
    EXPECT_EQ(taken.exitStatus, 2);
    EXPECT_EQ(taken.err,
              "ploverdane fix: " + chosen.string() +
                  ": cannot make the backup folder: File exists; --backup=DIR must name a folder that does "
                  "not exist yet, in a folder that can be written; nothing was changed (error 100, "
                  "CLI_HOST_FAILURE)\n");
    EXPECT_EQ(folderState(videoTs), before);
    EXPECT_TRUE(fs::is_empty(chosen));
    fs::remove(chosen);

    const CliResult made = runCli({"fix", "--backup=" + chosen.string(), videoTs.string()});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    EXPECT_EQ(folderState(chosen).size(), 2u) << "VIDEO_TS.IFO and VIDEO_TS.BUP";
    EXPECT_TRUE(backupFoldersBeside(videoTs).empty());

    // No folder beside the disc's folder on its own file system: a disc
    // folder that is the root of one (a tmpfs mounted there).
    Mount root;
    if (const std::string error = root.tmpfs("size=8m"); !error.empty())
        GTEST_SKIP() << "cannot mount a tmpfs: " << error;
    const fs::path atRoot = root.path() / "VIDEO_TS";
    fs::copy(fs::path(PLOVERDANE_SAMPLES_DIR) / "stale" / "VIDEO_TS", atRoot);
    const auto rootBefore = folderState(atRoot);
    const CliResult refused = runCli({"fix", "--backup", atRoot.string()});
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_EQ(refused.err,
              "ploverdane fix: " + root.path().string() +
                  ": the disc's folder is the root of a file system, so there is no folder beside it "
                  "for the backup; name one with --backup=DIR; nothing was changed (error 100, "
                  "CLI_HOST_FAILURE)\n");
    EXPECT_EQ(folderState(atRoot), rootBefore);
}
