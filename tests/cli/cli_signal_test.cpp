// SIGINT, SIGTERM, SIGHUP and SIGPIPE, delivered by the interposer right
// after a chosen call: while the copies are written, no temporary file is
// left; in the commit, the run rolls back (before the last copy is in
// place) or finishes (after it); the exit status is 128 + the signal.
#include <csignal>
#include <functional>

#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "cli/fix_scenario.h"
#include "support/temp_dir.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

enum class Outcome {
    AS_BEFORE,
    FIXED
};

struct Moment {
    const char* name;
    // The call after which the signal comes, from the points of the commit.
    std::function<std::string(const std::vector<CommitPoint>&)> call;
    Outcome outcome;
    const char* note; // after "stopped by SIGxxx"
};

std::string firstOf(const std::vector<CommitPoint>& points, const std::string& call)
{
    for (const CommitPoint& point : points)
        if (point.call == call) return point.call + ":" + std::to_string(point.number);
    return "none";
}

// The first rename that puts a copy in place.
std::string firstCopyInPlace(const std::vector<CommitPoint>& points)
{
    for (const CommitPoint& point : points)
        if (point.putsACopyInPlace) return point.call + ":" + std::to_string(point.number);
    return "none";
}

// The last rename that puts a copy in place.
std::string lastCopyInPlace(const std::vector<CommitPoint>& points)
{
    std::string last = "none";
    for (const CommitPoint& point : points)
        if (point.call == "rename" && !point.setWhole) last = point.call + ":" + std::to_string(point.number);
    return last;
}

const char* const ROLLED_BACK = " during the commit; every replaced file was put back, nothing was changed\n";
const char* const NOTHING_REPLACED = " during the commit; nothing was changed\n";

const std::pair<int, const char*> STOP_SIGNALS[] = {
    {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGPIPE, "SIGPIPE"}};

} // namespace

TEST(CliSignal, AStopSignalEndsTheRunWithNothingLeftBehindAndTheCommitWhole)
{
    const Moment moments[] = {
        {"while the library runs", [](const auto&) { return std::string("fwrite:1"); }, Outcome::AS_BEFORE,
         "; nothing was changed\n"},
        {"while the copies are written", [](const auto&) { return std::string("write:1"); }, Outcome::AS_BEFORE,
         NOTHING_REPLACED},
        {"after the first extra name", [](const auto& p) { return firstOf(p, "link"); }, Outcome::AS_BEFORE,
         NOTHING_REPLACED},
        {"after the commit record", [](const auto& p) { return firstOf(p, "rename"); }, Outcome::AS_BEFORE,
         NOTHING_REPLACED},
        {"after the first copy is in place", firstCopyInPlace, Outcome::AS_BEFORE, ROLLED_BACK},
        {"after the last copy is in place", lastCopyInPlace, Outcome::FIXED, " after the set was fixed\n"},
    };
    const FixScenario scenario{"grown", true, true};
    const std::vector<CommitPoint> points = commitPointsOf(scenario);
    const FolderState fixed = scenario.fixedState();
    for (const Moment& moment : moments) {
        for (const auto& [signal, name] : STOP_SIGNALS) {
            SCOPED_TRACE(std::string(name) + " " + moment.name);
            TempDir dir, tmp;
            const fs::path videoTs = scenario.copyInto(dir.path());
            const FolderState before = folderState(videoTs);
            Environment env = withFaults(moment.call(points) + ":" + name);
            env["TMPDIR"] = tmp.path().string();

            const CliResult fix = runCli(scenario.fixArgs(videoTs), env);
            EXPECT_EQ(fix.exitStatus, 128 + signal) << fix.err;
            EXPECT_EQ(fix.err, std::string("ploverdane fix: stopped by ") + name + moment.note);
            EXPECT_EQ(folderState(videoTs), moment.outcome == Outcome::FIXED ? fixed : before);
            EXPECT_TRUE(fs::is_empty(tmp.path()));
        }
    }
}

// Files that have a name while they are written: the library's report
// where no file can be made without one, and the --log copy before it is
// renamed into place. The stop removes each; both folders are left empty.
TEST(CliSignal, AStopSignalRemovesTheNamedTemporaryFiles)
{
    const std::pair<const char*, const char*> moments[] = {
        {"while the library writes its report", "fwrite:1"},
        {"while the --log copy is written", "write:1"},
        {"once the --log copy is synced", "fsync:1"},
    };
    for (const auto& [moment, call] : moments) {
        for (const auto& [signal, name] : STOP_SIGNALS) {
            SCOPED_TRACE(std::string(name) + " " + moment);
            TempDir dir, tmp, logs;
            const fs::path videoTs = copySample("stale", dir.path()) / "VIDEO_TS";
            const FolderState before = folderState(videoTs);
            Environment env = withFaults(call + std::string(":") + name);
            env["TMPDIR"] = tmp.path().string();
            env["PLOVERDANE_FAULTS_NO_TMPFILE"] = "1";

            const CliResult fix =
                runCli({"fix", "--log", (logs.path() / "report.txt").string(), videoTs.string()}, env);
            EXPECT_EQ(fix.exitStatus, 128 + signal) << fix.err;
            EXPECT_EQ(fix.err, std::string("ploverdane fix: stopped by ") + name + "; nothing was changed\n");
            EXPECT_EQ(folderState(videoTs), before);
            EXPECT_TRUE(fs::is_empty(tmp.path()));
            EXPECT_TRUE(fs::is_empty(logs.path()));
        }
    }
}

// Under nohup, or after trap '' INT: the signal changes nothing, in the
// commit as anywhere else.
TEST(CliSignal, ASignalIgnoredWhenTheRunStartedStaysIgnored)
{
    const FixScenario scenario{"grown", true, true};
    const std::vector<CommitPoint> points = commitPointsOf(scenario);
    const FolderState fixed = scenario.fixedState();
    const std::pair<const char*, std::string> moments[] = {
        {"while the library runs", "fwrite:1"},
        {"while the copies are written", "write:1"},
        {"after the first extra name", firstOf(points, "link")},
        {"after the first copy is in place", firstOf(points, "rename")},
        {"after the last copy is in place", lastCopyInPlace(points)},
    };
    const std::pair<int, const char*> signals[] = {{SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};
    for (const auto& [moment, call] : moments) {
        for (const auto& [signal, name] : signals) {
            SCOPED_TRACE(std::string(name) + " " + moment);
            TempDir dir, tmp;
            const fs::path videoTs = scenario.copyInto(dir.path());
            Environment env = withFaults(call + ":" + name);
            env["TMPDIR"] = tmp.path().string();
            CliOptions options;
            options.ignoredSignals = {signal};

            const CliResult fix = runCli(scenario.fixArgs(videoTs), env, options);
            EXPECT_EQ(fix.exitStatus, 0) << fix.err;
            EXPECT_EQ(fix.err, "");
            EXPECT_EQ(folderState(videoTs), fixed);
            EXPECT_TRUE(fs::is_empty(tmp.path()));
        }
    }
}

// `check | head`: the reader is gone before the report is written. check
// dies by SIGPIPE silently, as any reader of a pipe does; where SIGPIPE was
// ignored when it started, the failed write is an error of the run.
TEST(CliSignal, ACheckWhoseOutputIsGoneDiesBySigpipeOrFailsWhereItIsIgnored)
{
    for (const char* log : {"", "-"}) {
        SCOPED_TRACE(std::string("--log ") + log);
        TempDir dir, tmp;
        const fs::path videoTs = copySample("stale", dir.path()) / "VIDEO_TS";
        const FolderState before = folderState(videoTs);
        std::vector<std::string> args{"check", videoTs.string()};
        if (*log) args = {"check", "--log", log, videoTs.string()};
        CliOptions options;
        options.brokenStdout = true;
        const CliResult check = runCli(args, {{"TMPDIR", tmp.path().string()}}, options);
        EXPECT_EQ(check.signal, SIGPIPE);
        EXPECT_EQ(check.err, "");

        options.ignoredSignals = {SIGPIPE};
        const CliResult ignoring = runCli(args, {{"TMPDIR", tmp.path().string()}}, options);
        EXPECT_EQ(ignoring.exitStatus, 2) << ignoring.err << ignoring.out;
        const std::string lost =
            *log ? "cannot write the report to standard output (--log -)" : "cannot write to standard output";
        EXPECT_EQ(ignoring.err, "ploverdane check: " + lost + ": Broken pipe (error 100, CLI_HOST_FAILURE)\n");
        EXPECT_EQ(ignoring.err.find("nothing was changed"), std::string::npos) << ignoring.err;
        EXPECT_EQ(folderState(videoTs), before);
        EXPECT_TRUE(fs::is_empty(tmp.path()));
    }
}
