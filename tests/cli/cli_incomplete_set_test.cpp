// Sets that lack whole files are refused by check and fix alike, with a line
// that names what is missing, and the folder stays as it was: a title set
// that VIDEO_TS.IFO lists but that has no file left, a gap in the title VOB
// numbers. A title set number without files is never offered to the
// library as one meant to be absent.
#include <functional>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cli/cli_runner.h"
#include "support/set_builder.h"
#include "support/temp_dir.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

void removeMatching(const fs::path& videoTs, const std::string& prefix)
{
    std::vector<fs::path> doomed;
    for (const auto& entry : fs::directory_iterator(videoTs))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) doomed.push_back(entry.path());
    if (doomed.empty()) throw std::runtime_error("nothing starts with " + prefix);
    for (const fs::path& file : doomed) fs::remove(file);
}

// The shipped stale set with some files removed.
fs::path staleWithout(const fs::path& dir, const std::string& prefix)
{
    const fs::path videoTs = copySample("stale", dir) / "VIDEO_TS";
    removeMatching(videoTs, prefix);
    return videoTs;
}

// Three title sets, title set 1 with three title VOB files.
SetPlan threeTitleVobs()
{
    SetPlan plan;
    plan.titleSets = {titleSet({20, 7, 5}), titleSet({4}), titleSet({9})};
    return plan;
}

fs::path builtWithout(const fs::path& dir, SetPlan plan, const std::vector<std::string>& names)
{
    const BuiltSet set = build(plan, dir / "VIDEO_TS");
    for (const std::string& name : names) fs::remove(set.dir / name);
    return set.dir;
}

struct IncompleteCase {
    const char* name;
    std::function<fs::path(const fs::path& dir)> make; // the VIDEO_TS folder
    // After "ploverdane <command>: "; "{dir}" stands for the folder.
    const char* error;
};

std::string expanded(std::string text, const fs::path& dir)
{
    const std::string mark = "{dir}";
    if (const size_t at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), dir.string());
    return text;
}

} // namespace

TEST(CliIncompleteSet, MissingTitleSetsAndTitleVobGapsAreRefusedWithTheirNames)
{
    const IncompleteCase cases[] = {
        {"the last title set's files all gone", [](const fs::path& d) { return staleWithout(d, "VTS_03_"); },
         "{dir}: title set 3 is listed in VIDEO_TS.IFO (titles 4 and 5 play from it), but none of its files is in "
         "the folder"},
        {"a middle title set's files all gone", [](const fs::path& d) { return staleWithout(d, "VTS_02_"); },
         "{dir}: title set 2 is listed in VIDEO_TS.IFO (title 3 plays from it), but none of its files is in the "
         "folder"},
        {"a listed title set that no title plays from",
         [](const fs::path& d) {
             SetPlan plan = threeTitleVobs();
             plan.vmg.fields.vtsNs = 4;
             return build(plan, d / "VIDEO_TS").dir;
         },
         "{dir}: title set 4 is listed in VIDEO_TS.IFO (no title plays from it), but none of its files is in the "
         "folder"},
        {"an absent title set in the middle",
         [](const fs::path& d) {
             SetPlan plan = threeTitleVobs();
             plan.titleSets[1] = absentTitleSet();
             plan.titles = std::vector<Title>{{1, 1, std::nullopt}, {3, 1, std::nullopt}};
             return build(plan, d / "VIDEO_TS").dir;
         },
         "{dir}: title set 2 is listed in VIDEO_TS.IFO (no title plays from it), but none of its files is in the "
         "folder"},
        {"a gap in the middle of the title VOBs",
         [](const fs::path& d) { return builtWithout(d, threeTitleVobs(), {"VTS_01_2.VOB"}); },
         "{dir}: VTS_01_2.VOB is missing; VTS_01_3.VOB exists"},
        {"the first title VOB gone, the others there",
         [](const fs::path& d) { return builtWithout(d, threeTitleVobs(), {"VTS_01_1.VOB"}); },
         "{dir}: VTS_01_1.VOB is missing; VTS_01_2.VOB exists"},
        {"a gap in lower-case names",
         [](const fs::path& d) {
             SetPlan plan = threeTitleVobs();
             plan.lowerCaseNames = true;
             return builtWithout(d, plan, {"vts_01_2.vob"});
         },
         "{dir}: VTS_01_2.VOB is missing; vts_01_3.vob exists"},
        {"an empty IFO",
         [](const fs::path& d) {
             const fs::path videoTs = copySample("stale", d) / "VIDEO_TS";
             fs::resize_file(videoTs / "VIDEO_TS.IFO", 0);
             return videoTs;
         },
         "{dir}: VIDEO_TS.IFO is empty (0 bytes)"},
        {"an empty BUP",
         [](const fs::path& d) {
             const fs::path videoTs = copySample("stale", d) / "VIDEO_TS";
             fs::resize_file(videoTs / "VTS_02_0.BUP", 0);
             return videoTs;
         },
         "{dir}: VTS_02_0.BUP is empty (0 bytes)"},
        // Not listed, so not refused here: offered as a title set all the
        // same, the library names its missing IFO.
        {"an unlisted number without files below a listed one",
         [](const fs::path& d) {
             SetPlan plan = threeTitleVobs();
             plan.titleSets[1] = absentTitleSet();
             plan.vmg.fields.vtsNs = 1;
             plan.titles = std::vector<Title>{{1, 1, std::nullopt}};
             return build(plan, d / "VIDEO_TS").dir;
         },
         "a file the set needs is missing (error -21, ERR_FILE_MISSING); file VTS_02_0.IFO; in title set 2"},
    };
    for (const IncompleteCase& c : cases) {
        for (const char* command : {"check", "fix"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + command);
            TempDir dir;
            const fs::path videoTs = c.make(dir.path());
            const auto before = folderState(videoTs);

            const CliResult result = runCli({command, videoTs.string()});
            EXPECT_EQ(result.exitStatus, 2);
            // The command's own refusals (those about the folder) end with their code.
            const std::string code = c.error[0] == '{' ? " (error 100, CLI_HOST_FAILURE)" : "";
            EXPECT_EQ(result.err,
                      "ploverdane " + std::string(command) + ": " + expanded(c.error, videoTs) + code + "\n");
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(folderState(videoTs), before);
        }
    }
}

// Which of the two a case-blind file system would open is anybody's guess,
// so neither is taken.
TEST(CliIncompleteSet, TwoNamesThatDifferOnlyInCaseAreRefused)
{
    for (const char* command : {"check", "fix"}) {
        SCOPED_TRACE(command);
        TempDir dir;
        const fs::path videoTs = copySample("stale", dir.path()) / "VIDEO_TS";
        fs::copy_file(videoTs / "VTS_02_0.BUP", videoTs / "vts_02_0.bup");
        const auto before = folderState(videoTs);

        const CliResult result = runCli({command, videoTs.string()});
        EXPECT_EQ(result.exitStatus, 2);
        const std::string prefix =
            "ploverdane " + std::string(command) + ": " + videoTs.string() + ": two files differ only in case: ";
        EXPECT_TRUE(result.err == prefix + "VTS_02_0.BUP and vts_02_0.bup (error 100, CLI_HOST_FAILURE)\n" ||
                    result.err == prefix + "vts_02_0.bup and VTS_02_0.BUP (error 100, CLI_HOST_FAILURE)\n")
            << result.err;
        EXPECT_EQ(folderState(videoTs), before);
    }
}

// A set's name on something that is not a regular file is named for what
// it is, not taken for a missing file.
TEST(CliIncompleteSet, ASetFileThatIsNotARegularFileIsNamedForWhatItIs)
{
    struct NotAFile {
        const char* name;
        std::function<void(const fs::path& file)> make;
        const char* kind;
    };
    const NotAFile cases[] = {
        {"VIDEO_TS.IFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "a FIFO"},
        {"VTS_01_1.VOB", [](const fs::path& f) { fs::create_directory(f); }, "a folder"},
        {"VTS_02_0.BUP", [](const fs::path& f) { fs::create_symlink("VTS_02_0.gone", f); },
         "a symbolic link that leads nowhere"},
        {"VTS_03_0.IFO", [](const fs::path& f) { fs::create_symlink(f.filename(), f); }, "a symbolic link in a loop"},
        {"VTS_03_1.VOB", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
         "a symbolic link to a character device"},
    };
    for (const NotAFile& c : cases) {
        for (const char* command : {"check", "fix"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + command);
            TempDir dir;
            const fs::path videoTs = copySample("stale", dir.path()) / "VIDEO_TS";
            fs::remove(videoTs / c.name);
            c.make(videoTs / c.name);

            const CliResult result = runCli({command, videoTs.string()});
            EXPECT_EQ(result.exitStatus, 2);
            EXPECT_EQ(result.err,
                      "ploverdane " + std::string(command) + ": " + videoTs.string() + ": " + c.name + " is " + c.kind +
                          ", not a regular file (error 100, CLI_HOST_FAILURE)\n");
            EXPECT_EQ(result.out, "");
            for (const auto& entry : fs::directory_iterator(videoTs))
                EXPECT_EQ(entry.path().filename().string().rfind(".ploverdane", 0), std::string::npos);
        }
    }
}

// A fix renames its copy over an IFO or BUP file, so a symbolic link in
// that place is refused by check and fix alike, once the run shows the file
// would be replaced; a link that no fix would replace (a VOB file, an IFO
// without a field to change, any file of a consistent set) is that file.
TEST(CliIncompleteSet, ALinkInThePlaceOfAFileToReplaceIsRefusedByCheckAndFix)
{
    struct LinkedFile {
        const char* sample;
        const char* name;
        int checkStatus;
        int fixStatus;
    };
    const LinkedFile cases[] = {
        {"stale", "VIDEO_TS.IFO", 2, 2}, {"stale", "VIDEO_TS.BUP", 2, 2},      {"stale", "VTS_01_0.IFO", 1, 0},
        {"stale", "VTS_01_1.VOB", 1, 0}, {"consistent", "VIDEO_TS.IFO", 0, 0},
    };
    for (const LinkedFile& c : cases) {
        for (const char* command : {"check", "fix"}) {
            SCOPED_TRACE(std::string(c.sample) + ", " + c.name + ", " + command);
            TempDir dir;
            const fs::path videoTs = copySample(c.sample, dir.path()) / "VIDEO_TS";
            const fs::path target = dir.path() / "elsewhere" / c.name;
            fs::create_directories(target.parent_path());
            fs::rename(videoTs / c.name, target);
            fs::create_symlink(target, videoTs / c.name);
            const std::string targetBefore = readFileText(target);

            const CliResult result = runCli({command, videoTs.string()});
            const int expected = std::string(command) == "check" ? c.checkStatus : c.fixStatus;
            EXPECT_EQ(result.exitStatus, expected) << result.err;
            if (expected == 2) {
                EXPECT_EQ(result.err,
                          "ploverdane " + std::string(command) + ": " + videoTs.string() + ": " + c.name +
                              " is a symbolic link: put the file itself in its place (error 100, "
                              "CLI_HOST_FAILURE)\n");
            }
            EXPECT_TRUE(fs::is_symlink(videoTs / c.name));
            EXPECT_EQ(readFileText(target), targetBefore);
        }
    }
}
