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
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <stdexcept>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "cli/cli_runner.h"
#include "cli/mount.h"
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

enum class Waiting {
    NOTHING,
    OLDER_BACKUP,
    INTERRUPTED_FIX
};

// Where the run keeps its backup, if it keeps one.
enum class Backup {
    NONE,
    BESIDE_THE_DISC,
    DIR,
    DIR_ON_ANOTHER_FILE_SYSTEM
};

// --backup=DIR below the root, beside the disc's folder; on another file
// system, a tmpfs mounted at OTHER_FILE_SYSTEM, so that the backup is
// copied, not linked.
const char* const BACKUP_DIR = "kept";
const char* const OTHER_FILE_SYSTEM = "other";

struct PowerCutRun {
    std::string set; // a sample's name, or "builder" for the 20 title sets
    Backup backup;
    Waiting waiting;
    bool pack = false;

    std::string name() const
    {
        static const char* const backups[] = {"", "_backup", "_backup_dir", "_backup_dir_other_fs"};
        return set + (pack ? "_pack" : "") + backups[static_cast<int>(backup)] +
            (waiting == Waiting::OLDER_BACKUP          ? "_older_backup"
                 : waiting == Waiting::INTERRUPTED_FIX ? "_interrupted_fix"
                                                       : "");
    }
    // The folder --backup=DIR names, relative to the root; "" for none.
    std::string backupDir() const
    {
        if (backup == Backup::DIR) return BACKUP_DIR;
        if (backup == Backup::DIR_ON_ANOTHER_FILE_SYSTEM) return std::string(OTHER_FILE_SYSTEM) + "/" + BACKUP_DIR;
        return "";
    }
    // The options besides --backup=DIR.
    std::vector<std::string> options() const
    {
        std::vector<std::string> options;
        if (pack) options.push_back("--pack");
        if (backup == Backup::BESIDE_THE_DISC) options.push_back("--backup");
        return options;
    }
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

std::vector<std::string> fixArgs(const fs::path& root, const fs::path& disc, const PowerCutRun& run)
{
    std::vector<std::string> args{"fix", (disc / "VIDEO_TS").string()};
    for (const std::string& option : run.options()) args.push_back(option);
    if (!run.backupDir().empty()) args.push_back("--backup=" + (root / run.backupDir()).string());
    return args;
}

// A root for one run: the disc's folder in it and, for a backup on another
// file system, a tmpfs mounted beside it (unmounted before the root goes).
class RunRoot {
public:
    // An error text in skipped() when the tmpfs cannot be mounted.
    RunRoot(const PowerCutRun& run, const fs::path& root) : root_(root)
    {
        disc_ = fs::canonical(makeSet(run.set, root_));
        if (run.backup != Backup::DIR_ON_ANOTHER_FILE_SYSTEM) return;
        fs::create_directory(root_ / OTHER_FILE_SYSTEM);
        other_ = std::make_unique<Mount>(root_ / OTHER_FILE_SYSTEM);
        skipped_ = other_->tmpfs("size=64m");
    }
    const fs::path& disc() const { return disc_; }
    const std::string& skipped() const { return skipped_; }

private:
    fs::path root_, disc_;
    std::unique_ptr<Mount> other_;
    std::string skipped_;
};

std::map<std::string, std::string> setFiles(const FsState& state, const std::string& videoTs)
{
    std::map<std::string, std::string> files;
    for (const auto& [path, number] : state.entries) {
        const std::string name = fs::path(path).filename().string();
        if (parentOf(path) == videoTs && name[0] != '.' &&
            (fs::path(name).extension() == ".IFO" || fs::path(name).extension() == ".BUP"))
            files[path] = *state.inodes.at(number).content;
    }
    return files;
}

void writeFile(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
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
        if (!before.entries.count(path) && !after.inodes.at(number).folder)
            writeFile(root / path, "older backup of " + path + "\n");
    for (const auto& [path, content] : pristine) writeFile(root / path, content);
}

// A fix killed (SIGKILL, through the interposer) right after it put the
// first of the set's files in place.
void interruptFix(const fs::path& root, const fs::path& disc, const PowerCutRun& run)
{
    TempDir traced, traceDir;
    const RunRoot copy(run, traced.path());
    ASSERT_EQ(copy.skipped(), "");
    const fs::path trace = traceDir.path() / "trace";
    ASSERT_EQ(runCli(fixArgs(traced.path(), copy.disc(), run), withFaults("", trace)).exitStatus, 0);
    int firstRename = 0;
    for (const TracedCall& call : readTrace(trace)) {
        if (call.call != "rename" || call.arguments.size() < 2) continue;
        const fs::path target = call.arguments[1];
        const std::string name = target.filename().string();
        if (target.parent_path().filename() == "VIDEO_TS" && name[0] != '.' &&
            (target.extension() == ".IFO" || target.extension() == ".BUP")) {
            firstRename = call.number;
            break;
        }
    }
    ASSERT_GT(firstRename, 0) << "no rename onto a file of the set";
    const CliResult killed =
        runCli(fixArgs(root, disc, run), withFaults("rename:" + std::to_string(firstRename) + ":SIGKILL"));
    ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
}

// Where the run is recorded and the crash states are written and fixed
// again: in memory where the system has a tmpfs there, since the second
// fix's syncs prove nothing about the state it starts from and would only
// cost time.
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

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The phases of a fix, in order, by the operation that begins each.
const char* const PHASES[] = {
    "1 copies and record written",
    "2 record in place, old contents given recovery names",
    "3 backup made under its temporary name",
    "4 backup named",
    "5 BUPs replaced",
    "6 IFOs replaced",
    "7 recovery names removed",
    "8 record removed",
};

// The phase a crash after the first k operations falls in: the phase of
// the last operation that began one.
std::string phaseOf(const Record& record, size_t k, const std::string& videoTs)
{
    size_t phase = 0;
    for (size_t i = 0; i < k; ++i) {
        const Op& op = record.ops[i];
        const std::string name = fs::path(op.kind == OpKind::RENAME ? op.to : op.path).filename().string();
        const bool inSet = parentOf(op.kind == OpKind::RENAME ? op.to : op.path) == videoTs;
        size_t begins = 0;
        if (op.kind == OpKind::RENAME && inSet && name == ".ploverdane-commit") begins = 1;
        else if (op.kind == OpKind::MKDIR && endsWith(op.path, ".ploverdane-partial")) begins = 2;
        else if (op.kind == OpKind::RENAME && endsWith(op.path, ".ploverdane-partial")) begins = 3;
        else if (op.kind == OpKind::RENAME && inSet && name[0] != '.')
            begins = fs::path(name).extension() == ".BUP" ? 4 : 5;
        else if (op.kind == OpKind::UNLINK && inSet && name.rfind(".ploverdane-old.", 0) == 0) begins = 6;
        else if (op.kind == OpKind::UNLINK && inSet && name == ".ploverdane-commit") begins = 7;
        phase = std::max(phase, begins);
    }
    return PHASES[phase];
}

// Faults by what they say, without the names and numbers of the state.
std::map<std::string, size_t> faultKinds(const std::vector<std::string>& faults)
{
    static const std::regex where("  \\[.*|/[^ ]*/|[^ ]*\\.ploverdane-[^ ,():]*"), number("[0-9]+");
    std::map<std::string, size_t> kinds;
    for (const std::string& fault : faults)
        ++kinds[std::regex_replace(std::regex_replace(fault, where, ""), number, "N").substr(0, 120)];
    return kinds;
}

class PowerCut : public ::testing::TestWithParam<PowerCutRun> {};

TEST_P(PowerCut, EveryCrashStateKeepsTheSetWholeAndASecondFixFinishes)
{
    const PowerCutRun& run = GetParam();
    const auto started = std::chrono::steady_clock::now();
    // The root holds the disc's folder and, beside it, the backups. Each
    // crash state is written where the run was recorded: the commit record
    // names the backup folder by its full path.
    ScratchFolder scratch;
    const fs::path root = fs::canonical(scratch.path());
    const RunRoot made(run, root);
    if (!made.skipped().empty())
        GTEST_SKIP() << "--backup=DIR on another file system needs a tmpfs, which cannot be mounted here: "
                     << made.skipped();
    const fs::path disc = made.disc();
    const std::string videoTs = (disc / "VIDEO_TS").lexically_relative(root).generic_string();
    const std::map<std::string, std::string> pristine = setFiles(snapshot(root), videoTs);
    if (run.waiting == Waiting::OLDER_BACKUP) {
        ASSERT_NO_FATAL_FAILURE(addOlderBackup(root, disc, pristine));
    }
    if (run.waiting == Waiting::INTERRUPTED_FIX) {
        ASSERT_NO_FATAL_FAILURE(interruptFix(root, disc, run));
    }

    std::vector<std::string> command = fixArgs(root, disc, run);
    command.insert(command.begin(), PLOVERDANE_CLI_PATH);
    const RecordedRun recorded = recordRun(root, command);
    ASSERT_EQ(recorded.exitStatus, 0) << recorded.err;
    FixRun fix{videoTs, run.options(), run.backupDir(), recorded.record.initial, replayAll(recorded.record), pristine};
    std::string difference;
    ASSERT_TRUE(sameFiles(fix.after, snapshot(root), difference))
        << "the record, replayed, does not give what the fix left: " << difference;
    ASSERT_NE(setFiles(fix.before, videoTs), setFiles(fix.after, videoTs)) << "the recorded fix changed nothing";

    for (Model model : {Model::EXT4_ORDERED, Model::POSIX_MINIMUM}) {
        const auto modelStarted = std::chrono::steady_clock::now();
        const CrashStates states = crashStates(recorded.record, model, BOUND);
        std::map<std::string, CheckTally> phases;
        for (const CrashState& state : states.distinct)
            checkState(state, fix, root, phases[phaseOf(recorded.record, state.point, videoTs)]);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - modelStarted).count();
        std::cout << run.name() << ", " << modelName(model) << ": " << recorded.record.ops.size() << " calls, "
                  << states.built << " crash states built, " << states.distinct.size() << " distinct, checked in "
                  << seconds << " s\n";
        CheckTally tally;
        for (const auto& [phase, counted] : phases) {
            std::cout << "  phase " << phase << ": " << counted.states << " states\n";
            for (const auto& [says, count] : counted.checkSays)
                std::cout << "    check " << says << ": " << count << "\n";
            tally.faults.insert(tally.faults.end(), counted.faults.begin(), counted.faults.end());
        }
        for (const auto& [kind, count] : faultKinds(tally.faults))
            std::cout << "  fault " << kind << ": " << count << " states\n";
        EXPECT_GT(states.distinct.size(), 2u);
        for (size_t i = 0; i < tally.faults.size() && i < 20; ++i) ADD_FAILURE() << tally.faults[i];
        EXPECT_TRUE(tally.faults.empty()) << tally.faults.size() << " faults under " << modelName(model);
    }
    std::cout << run.name() << ": " << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()
              << " s in all\n";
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
        for (Backup backup : {Backup::NONE, Backup::BESIDE_THE_DISC})
            for (Waiting waiting : {Waiting::NOTHING, Waiting::OLDER_BACKUP, Waiting::INTERRUPTED_FIX})
                all.push_back({set, backup, waiting});
    // --backup=DIR, where a DIR already there is refused: on the samples,
    // with nothing waiting and after a cut run; the copies DIR on another
    // file system takes on grown, which replaces most files.
    for (const std::string set : {"stale", "grown"})
        for (Waiting waiting : {Waiting::NOTHING, Waiting::INTERRUPTED_FIX}) all.push_back({set, Backup::DIR, waiting});
    for (Waiting waiting : {Waiting::NOTHING, Waiting::INTERRUPTED_FIX})
        all.push_back({"grown", Backup::DIR_ON_ANOTHER_FILE_SYSTEM, waiting});
    // --pack on a set that plays as it is: the run's copies and record.
    for (Backup backup : {Backup::NONE, Backup::BESIDE_THE_DISC})
        for (Waiting waiting : {Waiting::NOTHING, Waiting::INTERRUPTED_FIX})
            all.push_back({"shrunk", backup, waiting, true});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Runs, PowerCut, ::testing::ValuesIn(runs()),
                         [](const ::testing::TestParamInfo<PowerCutRun>& row) { return row.param.name(); });

} // namespace
