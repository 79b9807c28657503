// A power cut at any moment of a fix: every call the fix makes below the
// folder that holds the set is recorded (strace), every state a crash may
// leave is built under two models of the file system (crash_states.h), and
// each is checked: the set's files old or new and whole, backups whole, a
// check that says what it finds, and a second fix that finishes the job.
//
// The bound: at most two operations lost at each durability point under
// the POSIX model, and files torn at each durability point in both models
// (BOUND). The numbers of states per model are printed, and
// tests/crash/RESULTS.md keeps them.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include <stdlib.h>

#include "cli/cli_runner.h"
#include "crash/crash_states.h"
#include "crash/state_checker.h"
#include "crash/strace_record.h"
#include "support/set_builder.h"
#include "support/temp_dir.h"

using namespace ploverdane_test;
using namespace ploverdane_test::crash;
namespace fs = std::filesystem;

namespace {

const Bound BOUND{2, true};

enum class Waiting { NOTHING, OLDER_BACKUP, INTERRUPTED_FIX };

struct PowerCutRun {
    std::string set; // a sample's name, or "builder" for the 20 title sets
    bool backup;
    Waiting waiting;

    std::string name() const
    {
        return set + (backup ? "_backup" : "") +
               (waiting == Waiting::OLDER_BACKUP      ? "_older_backup"
                : waiting == Waiting::INTERRUPTED_FIX ? "_interrupted_fix"
                                                      : "");
    }
    std::vector<std::string> options() const { return backup ? std::vector<std::string>{"--backup"} : std::vector<std::string>{}; }
};

void PrintTo(const PowerCutRun& run, std::ostream* out) { *out << run.name(); }

// 20 title sets; five of them and the title search table stale, so the
// commit replaces twelve files.
SetPlan twentyTitleSets()
{
    SetPlan plan;
    for (int t = 0; t < 20; ++t) plan.titleSets.push_back(titleSet({4}));
    for (int t : {1, 5, 9, 13, 17}) plan.titleSets[static_cast<size_t>(t)].fields.vtsEa = 1;
    std::vector<Title> titles = plan.resolvedTitles();
    titles[7].vtsSa = 3;
    plan.titles = titles;
    return plan;
}

// The folder that holds VIDEO_TS.
fs::path makeSet(const std::string& set, const fs::path& dir)
{
    if (set != "builder") return copySample(set, dir);
    build(twentyTitleSets(), dir / "disc" / "VIDEO_TS");
    return dir / "disc";
}

std::vector<std::string> fixArgs(const fs::path& disc, const PowerCutRun& run)
{
    std::vector<std::string> args{"fix", (disc / "VIDEO_TS").string()};
    for (const std::string& option : run.options()) args.push_back(option);
    return args;
}

std::map<std::string, std::string> setFiles(const FsState& state, const std::string& videoTs)
{
    std::map<std::string, std::string> files;
    for (const auto& [path, number] : state.entries) {
        const std::string name = fs::path(path).filename().string();
        if (parentOf(path) == videoTs && name[0] != '.' && (fs::path(name).extension() == ".IFO" || fs::path(name).extension() == ".BUP"))
            files[path] = *state.inodes.at(number).content;
    }
    return files;
}

void writeFile(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(content.data(), static_cast<std::streamsize>(content.size()));
}

// An older backup, made the way the program makes them (a fix --backup),
// then the set put back; the backups get content of their own so that a
// mix-up shows.
void addOlderBackup(const fs::path& root, const fs::path& disc, const std::map<std::string, std::string>& pristine)
{
    const FsState before = snapshot(root);
    const CliResult fix = runCli({"fix", (disc / "VIDEO_TS").string(), "--backup"});
    ASSERT_EQ(fix.exitStatus, 0) << fix.err;
    const FsState after = snapshot(root);
    for (const auto& [path, number] : after.entries)
        if (!before.entries.count(path) && !after.inodes.at(number).folder) writeFile(root / path, "older backup of " + path + "\n");
    for (const auto& [path, content] : pristine) writeFile(root / path, content);
}

// A fix killed (SIGKILL, through the interposer) right after it put the
// first of the set's files in place.
void interruptFix(const fs::path& disc, const PowerCutRun& run)
{
    TempDir traced, traceDir;
    const fs::path copy = makeSet(run.set, traced.path());
    const fs::path trace = traceDir.path() / "trace";
    ASSERT_EQ(runCli(fixArgs(copy, run), withFaults("", trace)).exitStatus, 0);
    int firstRename = 0;
    for (const TracedCall& call : readTrace(trace)) {
        if (call.call != "rename" || call.arguments.size() < 2) continue;
        const std::string target = fs::path(call.arguments[1]).filename().string();
        if (target[0] != '.' && (fs::path(target).extension() == ".IFO" || fs::path(target).extension() == ".BUP")) {
            firstRename = call.number;
            break;
        }
    }
    ASSERT_GT(firstRename, 0) << "no rename onto a file of the set";
    const CliResult killed = runCli(fixArgs(disc, run), withFaults("rename:" + std::to_string(firstRename) + ":SIGKILL"));
    ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
}

// Where the crash states are written and fixed again: in memory where the
// system has a tmpfs there, since the second fix's syncs prove nothing
// about the state it starts from and would only cost time.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string name = (fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()).string() +
                           "/ploverdane-crash-XXXXXX";
        if (!::mkdtemp(name.data())) throw std::runtime_error("cannot make a scratch folder");
        path_ = name;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

class PowerCut : public ::testing::TestWithParam<PowerCutRun> {};

TEST_P(PowerCut, EveryCrashStateKeepsTheSetWholeAndASecondFixFinishes)
{
    const PowerCutRun& run = GetParam();
    const auto started = std::chrono::steady_clock::now();
    TempDir dir;
    ScratchFolder scratch;
    // The root holds the disc's folder and, beside it, the backups.
    const fs::path root = fs::canonical(dir.path());
    const fs::path disc = fs::canonical(makeSet(run.set, root));
    const std::string videoTs = (disc / "VIDEO_TS").lexically_relative(root).generic_string();
    const std::map<std::string, std::string> pristine = setFiles(snapshot(root), videoTs);
    if (run.waiting == Waiting::OLDER_BACKUP) {
        ASSERT_NO_FATAL_FAILURE(addOlderBackup(root, disc, pristine));
    }
    if (run.waiting == Waiting::INTERRUPTED_FIX) {
        ASSERT_NO_FATAL_FAILURE(interruptFix(disc, run));
    }

    std::vector<std::string> command = fixArgs(disc, run);
    command.insert(command.begin(), PLOVERDANE_CLI_PATH);
    const RecordedRun recorded = recordRun(root, command);
    ASSERT_EQ(recorded.exitStatus, 0) << recorded.err;
    FixRun fix{videoTs, run.options(), recorded.record.initial, replayAll(recorded.record), pristine};
    std::string difference;
    ASSERT_TRUE(sameFiles(fix.after, snapshot(root), difference))
        << "the record, replayed, does not give what the fix left: " << difference;
    ASSERT_NE(setFiles(fix.before, videoTs), setFiles(fix.after, videoTs)) << "the recorded fix changed nothing";

    for (Model model : {Model::EXT4_ORDERED, Model::POSIX_MINIMUM}) {
        const auto modelStarted = std::chrono::steady_clock::now();
        const CrashStates states = crashStates(recorded.record, model, BOUND);
        CheckTally tally;
        for (const CrashState& state : states.distinct) checkState(state, fix, scratch.path(), tally);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - modelStarted).count();
        std::cout << run.name() << ", " << modelName(model) << ": " << recorded.record.ops.size() << " calls, "
                  << states.built << " crash states built, " << states.distinct.size() << " distinct, checked in "
                  << seconds << " s\n";
        for (const auto& [says, count] : tally.checkSays) std::cout << "  check " << says << ": " << count << " states\n";
        EXPECT_GT(states.distinct.size(), 2u);
        for (size_t i = 0; i < tally.faults.size() && i < 20; ++i) ADD_FAILURE() << tally.faults[i];
        EXPECT_TRUE(tally.faults.empty()) << tally.faults.size() << " faults under " << modelName(model);
    }
    std::cout << run.name() << ": "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() << " s in all\n";
}

std::vector<PowerCutRun> runs()
{
    std::vector<PowerCutRun> all;
#ifdef PLOVERDANE_CRASH_SAMPLES_ONLY
    const std::vector<std::string> sets{"stale", "grown"};
#else
    const std::vector<std::string> sets{"stale", "grown", "builder"};
#endif
    for (const std::string& set : sets)
        for (bool backup : {false, true})
            for (Waiting waiting : {Waiting::NOTHING, Waiting::OLDER_BACKUP, Waiting::INTERRUPTED_FIX})
                all.push_back({set, backup, waiting});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Runs, PowerCut, ::testing::ValuesIn(runs()),
                         [](const ::testing::TestParamInfo<PowerCutRun>& row) { return row.param.name(); });

} // namespace
