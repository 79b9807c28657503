// check and fix of several discs in one run, named or found below a folder:
// a line per disc in the discs' order, the summary, the worst exit status,
// JSON Lines, the progress line on a terminal only, and a stop signal that
// lets the fix under way finish or roll back and starts no other.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "cli/cli_runner.h"
#include "support/temp_dir.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

std::string shellWord(const std::string& word) { return "'" + word + "'"; }

// An image of the sample, as a disc burnt from it is laid out.
fs::path imageOf(const std::string& sample, const fs::path& image, const fs::path& scratch)
{
    const fs::path root = copySample(sample, scratch);
    const std::string line = "genisoimage -quiet -dvd-video -o " + shellWord(image.string()) + " " +
        shellWord(root.string()) + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(line.c_str()), 0) << "genisoimage failed (scripts/install-deps installs it)";
    fs::remove_all(root);
    return image;
}

// A copy of the sample inside dir, made first if need be.
fs::path sampleIn(const std::string& sample, const fs::path& dir)
{
    fs::create_directories(dir);
    return copySample(sample, dir);
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every line of standard output a JSON document, parsed.
std::vector<Json> jsonLines(const std::string& out)
{
    std::vector<Json> documents;
    for (const std::string& line : linesOf(out)) documents.push_back(Json::parse(line));
    return documents;
}

// The paths of the disc documents, in the order they came.
std::vector<std::string> discPaths(const std::vector<Json>& documents)
{
    std::vector<std::string> paths;
    for (const Json& document : documents)
        if (document.contains("path")) paths.push_back(document["path"].get<std::string>());
    return paths;
}

const Json& summaryOf(const std::vector<Json>& documents)
{
    static const Json none;
    return !documents.empty() && documents.back().contains("summary") ? documents.back()["summary"] : none;
}

std::vector<std::string> withPaths(std::vector<std::string> args, const std::vector<fs::path>& paths)
{
    for (const fs::path& path : paths) args.push_back(path.string());
    return args;
}

} // namespace

// Each disc judged on its own, whatever the others are: its line in the
// order given, and the worst status (2 before 1 before 0).
TEST(CliBatch, SeveralDiscsGetALineEachThenTheSummaryAndTheWorstStatus)
{
    struct Case {
        std::vector<std::string> discs; // samples, or a name that is none
        int exitStatus;
        size_t needSomething;
    };
    const Case cases[] = {
        {{"consistent", "shrunk"}, 0, 0},
        {{"consistent", "stale", "grown"}, 1, 2},
        {{"stale", "missing", "consistent"}, 2, 2},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<fs::path> paths;
        for (const std::string& disc : c.discs)
            paths.push_back(fs::exists(fs::path(PLOVERDANE_SAMPLES_DIR) / disc) ? sampleIn(disc, dir.path())
                                                                                : dir.path() / disc);
        const CliResult words = runCli(withPaths({"check"}, paths));
        SCOPED_TRACE(words.out + words.err);
        EXPECT_EQ(words.exitStatus, c.exitStatus);
        const std::vector<std::string> lines = linesOf(words.out);
        ASSERT_GT(lines.size(), paths.size());
        for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(lines[i].rfind(paths[i].string() + ": ", 0), 0u);
        EXPECT_NE(words.out.find(std::to_string(paths.size()) + " discs: "), std::string::npos);

        const CliResult json = runCli(withPaths({"check", "--json"}, paths));
        EXPECT_EQ(json.exitStatus, c.exitStatus);
        const std::vector<Json> documents = jsonLines(json.out);
        EXPECT_EQ(documents.size(), paths.size() + 1);
        const Json& summary = summaryOf(documents);
        EXPECT_EQ(summary["discs"], paths.size());
        EXPECT_EQ(summary["needSomething"].size(), c.needSomething);
        size_t counted = 0;
        for (const auto& [verdict, count] : summary["counts"].items()) counted += count.get<size_t>();
        EXPECT_EQ(counted, paths.size());
    }
}

// A disc's document in the batch is the one its own run writes, with its path.
TEST(CliBatch, EachDiscsDocumentIsItsOwnRunsWithItsPath)
{
    TempDir dir;
    const std::vector<fs::path> paths{sampleIn("stale", dir.path()), sampleIn("shrunk", dir.path()),
                                      imageOf("consistent", dir.path() / "disc.iso", dir.path())};
    const std::vector<Json> documents = jsonLines(runCli(withPaths({"check", "--json"}, paths)).out);
    ASSERT_EQ(documents.size(), paths.size() + 1);
    for (size_t i = 0; i < paths.size(); ++i) {
        Json alone = Json::parse(runCli({"check", "--json", paths[i].string()}).out);
        Json inBatch = documents[i];
        EXPECT_EQ(inBatch["path"], paths[i].string());
        inBatch.erase("path");
        EXPECT_EQ(inBatch, alone) << paths[i];
    }
}

// One disc that cannot be fixed stops no other; each fix is whole.
TEST(CliBatch, FixOfSeveralFixesEachDiscOnItsOwn)
{
    TempDir dir;
    const fs::path stale = sampleIn("stale", dir.path());
    const fs::path grown = sampleIn("grown", dir.path());
    const fs::path empty = dir.path() / "empty";
    fs::create_directories(empty / "VIDEO_TS");
    const CliResult fix = runCli({"fix", stale.string(), empty.string(), grown.string()});
    SCOPED_TRACE(fix.out + fix.err);
    EXPECT_EQ(fix.exitStatus, 2);
    for (const fs::path& fixed : {stale, grown}) EXPECT_EQ(runCli({"check", fixed.string()}).exitStatus, 0) << fixed;
    const std::vector<std::string> lines = linesOf(fix.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind(stale.string() + ": fixed: replaced ", 0), 0u);
    EXPECT_EQ(lines[1].rfind(empty.string() + ": error: ", 0), 0u);
    EXPECT_NE(fix.out.find("Discs that need something:\n  " + lines[1]), std::string::npos);
}

// The walk: VIDEO_TS folders and folders holding VIDEO_TS.IFO, images by
// name and then by content, each disc once, in path order; backups, links
// to folders and what the walk cannot read are left out.
TEST(CliBatch, RecursiveFindsEachDiscOnceInPathOrder)
{
    TempDir dir;
    const fs::path root = dir.path() / "shelf";
    fs::create_directories(root / "boxed");
    const fs::path stale = sampleIn("stale", root / "boxed");
    const fs::path bare = root / "Bare Disc";
    fs::copy(fs::path(PLOVERDANE_SAMPLES_DIR) / "consistent" / "VIDEO_TS", bare, fs::copy_options::recursive);
    const fs::path image = imageOf("consistent", root / "Film.ISO", dir.path());
    std::ofstream(root / "junk.iso") << "not a disc";
    // Fixed with a backup beside it: the backup holds the old set, never a disc.
    const fs::path fixedOne = sampleIn("grown", root);
    ASSERT_EQ(runCli({"fix", "--backup", fixedOne.string()}).exitStatus, 0);
    const fs::path outside = sampleIn("stale", dir.path() / "elsewhere");
    fs::create_directory_symlink(outside, root / "link");

    const CliResult run =
        runCli({"check", "-r", "--json", root.string(), stale.string(), (stale / "VIDEO_TS").string()});
    SCOPED_TRACE(run.out + run.err);
    EXPECT_EQ(run.exitStatus, 2);
    const std::vector<std::string> expected{(root / "Bare Disc").string(), image.string(),
                                            (stale / "VIDEO_TS").string(), (fixedOne / "VIDEO_TS").string(),
                                            (root / "junk.iso").string()};
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    const std::vector<Json> documents = jsonLines(run.out);
    EXPECT_EQ(discPaths(documents), sorted);
    for (const Json& document : documents)
        EXPECT_EQ(document.contains("error"), document.value("path", "") == (root / "junk.iso").string()) << document;
    EXPECT_NE(run.err.find(root.string() + "/junk.iso: not a DVD-Video image"), std::string::npos);
}

// A folder the walk cannot read gets its error line; the walk goes on.
TEST(CliBatch, RecursiveNamesAFolderItCannotReadAndGoesOn)
{
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run as a user the folder is closed to";
    TempDir dir;
    const fs::path root = dir.path() / "shelf";
    const fs::path locked = root / "a-locked";
    fs::create_directories(locked / "inside");
    const fs::path disc = sampleIn("consistent", root / "b");
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.path()))
        fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755) : fs::perms(0644));
    fs::permissions(dir.path(), fs::perms(0755));
    fs::permissions(locked, fs::perms::none);
    CliOptions asUser;
    asUser.user = 64201;
    const CliResult run = runCli({"check", "-r", root.string()}, {}, asUser);
    SCOPED_TRACE(run.out + run.err);
    EXPECT_EQ(run.exitStatus, 2);
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind(locked.string() + ": error: cannot read the folder", 0), 0u);
    EXPECT_EQ(lines[1], (disc / "VIDEO_TS").string() + ": consistent");
}

// fix --recursive fixes folders and leaves images to check; an image
// named on fix's command line is refused as when it is named alone.
TEST(CliBatch, FixRecursiveListsImagesAsCheckOnly)
{
    TempDir dir;
    const fs::path root = dir.path() / "shelf";
    const fs::path stale = sampleIn("stale", root);
    const fs::path image = imageOf("consistent", root / "disc.img", dir.path());
    const CliResult walked = runCli({"fix", "-r", root.string()});
    SCOPED_TRACE(walked.out + walked.err);
    EXPECT_EQ(walked.exitStatus, 0);
    EXPECT_NE(walked.out.find(image.string() + ": check only"), std::string::npos);
    EXPECT_EQ(runCli({"check", stale.string()}).exitStatus, 0);

    const CliResult named = runCli({"fix", stale.string(), image.string()});
    EXPECT_EQ(named.exitStatus, 2);
    EXPECT_NE(named.out.find(image.string() + ": error: "), std::string::npos);
}

// However many discs at once, the same words in the same order.
TEST(CliBatch, JobsChangeNothingButTheSpeed)
{
    TempDir dir;
    std::vector<fs::path> paths;
    for (const char* sample : {"stale", "consistent", "grown", "shrunk", "no-vmg-menu"})
        for (int copy = 0; copy < 2; ++copy) paths.push_back(sampleIn(sample, dir.path() / std::to_string(copy)));
    const CliResult one = runCli(withPaths({"check", "-j", "1"}, paths));
    for (const char* jobs : {"3", "8"}) {
        const CliResult many = runCli(withPaths({"check", "-j", jobs}, paths));
        EXPECT_EQ(many.exitStatus, one.exitStatus);
        EXPECT_EQ(many.out, one.out) << "-j " << jobs;
    }
}

// With several discs a report copy stands for none of them: --log is
// refused, PLOVERDANE_LOG left alone; --backup=DIR gets a folder per disc.
TEST(CliBatch, LogIsRefusedAndBackupGetsAFolderPerDisc)
{
    TempDir dir;
    const fs::path a = sampleIn("stale", dir.path() / "a");
    const fs::path b = sampleIn("stale", dir.path() / "b");
    const CliResult logged = runCli({"check", "--log", dir.file("report.txt"), a.string(), b.string()});
    EXPECT_EQ(logged.exitStatus, 2);
    EXPECT_NE(logged.err.find("--log"), std::string::npos) << logged.err;
    const CliResult unlogged = runCli({"check", a.string(), b.string()}, {{"PLOVERDANE_LOG", dir.file("env.txt")}});
    EXPECT_EQ(unlogged.exitStatus, 1);
    EXPECT_FALSE(fs::exists(dir.file("env.txt")));
    EXPECT_FALSE(fs::exists(dir.file("report.txt")));

    const fs::path backups = dir.path() / "backups";
    const CliResult fix = runCli({"fix", "--backup=" + backups.string(), a.string(), b.string()});
    SCOPED_TRACE(fix.out + fix.err);
    ASSERT_EQ(fix.exitStatus, 0);
    std::vector<fs::path> made;
    for (const fs::directory_entry& entry : fs::directory_iterator(backups)) made.push_back(entry.path());
    ASSERT_EQ(made.size(), 2u);
    // Each holds the replaced files as they were.
    const fs::path original = fs::path(PLOVERDANE_SAMPLES_DIR) / "stale" / "VIDEO_TS";
    for (const fs::path& backup : made) {
        size_t files = 0;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(backup)) {
            if (!entry.is_regular_file()) continue;
            ++files;
            EXPECT_EQ(readFileText(entry.path()), readFileText(original / entry.path().filename())) << entry.path();
        }
        EXPECT_GT(files, 0u) << backup;
    }
}

// The progress line is for a person at a terminal: never in a pipe or a
// file, never with --quiet.
TEST(CliBatch, ProgressShowsOnATerminalOnly)
{
    TempDir dir;
    const fs::path a = sampleIn("stale", dir.path() / "a");
    const fs::path b = sampleIn("consistent", dir.path() / "b");
    struct Case {
        bool terminal;
        bool quiet;
        bool shown;
    };
    for (const Case c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
        std::vector<std::string> args{PLOVERDANE_CLI_PATH, "check"};
        if (c.quiet) args.push_back("--quiet");
        args.push_back(a.string());
        args.push_back(b.string());
        std::string err;
        if (c.terminal) {
            std::string command;
            for (const std::string& arg : args) command += shellWord(arg) + " ";
            const fs::path typescript = dir.path() / "typescript";
            const std::string line = "script -qfec " + shellWord(command + "2>&1 >/dev/null") + " /dev/null > " +
                shellWord(typescript.string()) + " 2>&1 </dev/null";
            ASSERT_NE(std::system(line.c_str()), -1);
            err = readFileText(typescript);
        } else {
            err = runCli({args.begin() + 1, args.end()}).err;
        }
        EXPECT_EQ(err.find("checked 2 of 2 discs · 1 needs a fix") != std::string::npos, c.shown) << err;
        if (!c.shown) {
            EXPECT_EQ(err.find("checked"), std::string::npos) << err;
        }
    }
}

namespace {

pid_t firstChildOf(pid_t parent)
{
    const fs::path children = "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
    pid_t child = 0;
    std::ifstream(children) >> child;
    return child;
}

char stateOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// The run of the first disc, once it has stopped itself in its commit.
pid_t stoppedRunOf(pid_t parent)
{
    const auto deadline = std::chrono::steady_clock::now() + CHILD_WAIT_LIMIT;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const pid_t child = firstChildOf(parent); child > 0 && stateOf(child) == 'T') return child;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

} // namespace

// Ctrl+C in the middle of one disc's commit: that disc rolls back, no
// other is started, and the summary tells what was done.
TEST(CliBatch, AStopSignalLetsTheFixUnderWayEndAndStartsNoOther)
{
    TempDir dir;
    const std::vector<fs::path> discs{sampleIn("stale", dir.path() / "a"), sampleIn("stale", dir.path() / "b"),
                                      sampleIn("grown", dir.path() / "c")};
    std::vector<std::map<std::string, std::string>> before;
    for (const fs::path& disc : discs) before.push_back(folderState(disc / "VIDEO_TS"));
    CliProcess batch(withPaths({"fix", "-j", "1"}, discs), withFaults("rename:1:SIGSTOP"));
    const pid_t run = stoppedRunOf(batch.pid());
    ASSERT_GT(run, 0) << "the first disc's run never stopped in its commit";
    // As the terminal's Ctrl+C: to every process of the group.
    ::kill(run, SIGINT);
    ::kill(batch.pid(), SIGINT);
    ::kill(run, SIGCONT);
    const CliResult result = batch.finish();
    SCOPED_TRACE(result.out + result.err);
    EXPECT_EQ(result.exitStatus, 128 + SIGINT);
    for (size_t i = 0; i < discs.size(); ++i) EXPECT_EQ(folderState(discs[i] / "VIDEO_TS"), before[i]) << discs[i];
    EXPECT_NE(result.out.find("3 discs: 1 stopped, 2 not started"), std::string::npos);
    EXPECT_NE(result.out.find("Stopped by SIGINT"), std::string::npos);
}
