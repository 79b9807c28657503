// `ploverdane fix` killed (SIGKILL, through the interposer) right after each
// sync, link, rename and removal of its commit, and of a rollback: every
// file is then old or new, never an IFO newer than its BUP, the old content
// of every replaced file is still in the folder, and a second fix leaves the
// folder exactly as an uninterrupted fix does.
#include <csignal>

#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "cli/fix_scenario.h"
#include "support/expected_layout.h"
#include "support/temp_dir.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

struct Domain {
    std::string ifo, bup;
};

std::vector<Domain> domainsOf(const BuiltSet& set)
{
    std::vector<Domain> domains{{set.vmg.ifo.filename(), set.vmg.bup.filename()}};
    for (const DomainFiles& vts : set.titleSets) domains.push_back({vts.ifo.filename(), vts.bup.filename()});
    return domains;
}

const std::vector<FixScenario> SCENARIOS = {
    {"stale", false, false},
    {"stale", true, false},
    {"grown", false, true},
    {"grown", true, true},
};

// What a killed run may leave: set files old or new, BUPs first, the old
// content of each new file under its recovery name (or already in a backup
// folder beside the disc's folder; without backups, once the set is whole,
// it may be gone), backups that earlier versions left inside VIDEO_TS as
// they were. True when some files were new and some old.
bool expectKilledRunKeptEverything(const FixScenario& scenario, bool setWhole, const FolderState& old,
                                   const FolderState& fixed, const fs::path& videoTs,
                                   const std::vector<Domain>& domains)
{
    const FolderState now = folderState(videoTs);
    const auto backups = backupFoldersBeside(videoTs);
    bool anyNew = false, anyOld = false;
    for (const Domain& domain : domains) {
        for (const std::string& file : {domain.ifo, domain.bup}) {
            const std::string& state = now.at(file);
            EXPECT_TRUE(state == old.at(file) || state == fixed.at(file)) << file << " is neither old nor new";
            const bool replaced = state != old.at(file);
            anyNew = anyNew || replaced;
            anyOld = anyOld || (old.at(file) != fixed.at(file) && !replaced);
            const std::string recovery = ".ploverdane-old." + file, older = file + ".bak";
            const bool kept = (now.count(recovery) && now.at(recovery) == old.at(file)) ||
                (scenario.backup && backedUp(backups, file, old.at(file)));
            if (replaced && (scenario.backup || !setWhole)) {
                EXPECT_TRUE(kept) << "the old content of " << file << " is gone";
            }
            if (old.count(older)) {
                EXPECT_EQ(now.at(older), old.at(older)) << older << " changed";
            }
        }
        if (now.at(domain.ifo) != old.at(domain.ifo)) {
            EXPECT_EQ(now.at(domain.bup), fixed.at(domain.bup)) << domain.ifo << " was replaced before its BUP";
        }
    }
    return anyNew && anyOld;
}

// The folder as an uninterrupted fix leaves it; with backups, the content
// from before the killed run of every file it replaced beside the disc.
void expectSecondFixFinishes(const FixScenario& scenario, const fs::path& videoTs, const FolderState& old,
                             const FolderState& fixed)
{
    const CliResult second = runCli(scenario.fixArgs(videoTs));
    ASSERT_EQ(second.exitStatus, 0) << second.err;
    EXPECT_EQ(folderState(videoTs), fixed);
    EXPECT_TRUE(matchesLayout(builtSetOf(videoTs), sampleLayout(scenario.sample)));
    if (!scenario.backup) return;
    const auto backups = backupFoldersBeside(videoTs);
    for (const auto& [file, state] : old)
        if (fixed.count(file) && fixed.at(file) != state) {
            EXPECT_TRUE(backedUp(backups, file, state)) << "no backup holds the old " << file;
        }
}

bool namesAnIfo(const TracedCall& call)
{
    const std::string& last = call.arguments.back();
    return last.size() > 4 && last.compare(last.size() - 4, 4, ".IFO") == 0;
}

// Fails the commit at failure, then kills the rollback after each of its
// own steps in a run of its own. The number of IFOs the rollback puts back.
size_t expectKilledRollbacksFinish(const FixScenario& scenario, const std::string& failure)
{
    TempDir referenceDir;
    const fs::path reference = scenario.copyInto(referenceDir.path());
    const FolderState old = folderState(reference);
    const std::vector<Domain> domains = domainsOf(builtSetOf(reference));
    const FolderState fixed = scenario.fixedState();

    const int failing = std::stoi(failure.substr(failure.find(':') + 1));
    TempDir traced, traceDir;
    const fs::path tracedSet = scenario.copyInto(traced.path());
    const CliResult failed = runCli(scenario.fixArgs(tracedSet), withFaults(failure, traceDir.path() / "trace"));
    EXPECT_EQ(failed.exitStatus, 2);
    EXPECT_NE(failed.err.find("every replaced file was put back"), std::string::npos) << failed.err;
    std::vector<TracedCall> rollback;
    bool pastFailure = false;
    for (const TracedCall& call : readTrace(traceDir.path() / "trace")) {
        if (pastFailure && call.call != "fwrite" && call.call != "write" && call.call != "flock")
            rollback.push_back(call);
        pastFailure = pastFailure || (call.call == "rename" && call.number == failing);
    }
    EXPECT_GE(rollback.size(), 3u) << "two files put back, then the folder synced";
    size_t ifosPutBack = 0;

    for (const TracedCall& call : rollback) {
        SCOPED_TRACE("killed after " + call.call + " " + std::to_string(call.number) + " of the rollback");
        TempDir dir;
        const fs::path videoTs = scenario.copyInto(dir.path());
        const std::string kill = call.call + ":" + std::to_string(call.number) + ":SIGKILL";
        const CliResult killed = runCli(scenario.fixArgs(videoTs), withFaults(failure + "," + kill));
        EXPECT_EQ(killed.signal, SIGKILL) << killed.err;
        expectKilledRunKeptEverything(scenario, false, old, fixed, videoTs, domains);
        expectSecondFixFinishes(scenario, videoTs, old, fixed);
        if (call.call == "rename" && namesAnIfo(call)) ++ifosPutBack;
    }
    return ifosPutBack;
}

// The rename of the last IFO in an uninterrupted fix: failing it leaves
// an IFO new as the rollback starts.
int lastIfoRename(const FixScenario& scenario)
{
    int number = 0;
    for (const CommitPoint& point : commitPointsOf(scenario))
        if (point.call == "rename" && point.what.size() > 4 &&
            point.what.compare(point.what.size() - 4, 4, ".IFO") == 0)
            number = point.number;
    return number;
}

} // namespace

TEST(CliCrash, KilledAtAnyPointOfTheCommitASecondFixFinishesTheJob)
{
    bool sawHalfDone = false;
    TempDir tmp; // the killed runs' TMPDIR: nothing may be left there either
    for (const FixScenario& scenario : SCENARIOS) {
        SCOPED_TRACE(scenario.name());
        TempDir referenceDir;
        const fs::path reference = scenario.copyInto(referenceDir.path());
        const FolderState old = folderState(reference);
        const std::vector<Domain> domains = domainsOf(builtSetOf(reference));
        const FolderState fixed = scenario.fixedState();
        const std::vector<CommitPoint> points = commitPointsOf(scenario);
        EXPECT_GT(points.size(), 6u) << "the commit has fewer points than files to replace";

        for (const CommitPoint& point : points) {
            SCOPED_TRACE("killed after " + point.call + " " + point.what);
            TempDir dir;
            const fs::path videoTs = scenario.copyInto(dir.path());
            Environment env = withFaults(point.fault("SIGKILL"));
            env["TMPDIR"] = tmp.path().string();
            const CliResult killed = runCli(scenario.fixArgs(videoTs), env);
            ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
            sawHalfDone =
                expectKilledRunKeptEverything(scenario, point.setWhole, old, fixed, videoTs, domains) || sawHalfDone;
            // Until the folder is as a whole fix leaves it, even with every
            // file already replaced, check -q says a fix must run.
            EXPECT_EQ(runCli({"check", "--quiet", videoTs.string()}).exitStatus, folderState(videoTs) == fixed ? 0 : 1);
            expectSecondFixFinishes(scenario, videoTs, old, fixed);
        }
    }
    EXPECT_TRUE(sawHalfDone) << "no point fell between two replacements";
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// A copy cannot be put in place: the second BUP of grown (only BUPs to put
// back), or its last IFO (an IFO new, then both BUPs). The rollback is
// killed after each of its own steps.
TEST(CliCrash, KilledWhileRollingBackASecondFixStillFinishes)
{
    for (const FixScenario& scenario : {FixScenario{"grown", true, true}, FixScenario{"grown", false, false}}) {
        const int lastIfo = lastIfoRename(scenario);
        ASSERT_GT(lastIfo, 3) << "grown puts both BUPs in place before its IFOs";
        SCOPED_TRACE(scenario.name());
        EXPECT_EQ(expectKilledRollbacksFinish(scenario, "rename:3:EIO"), 0u);
        EXPECT_EQ(expectKilledRollbacksFinish(scenario, "rename:" + std::to_string(lastIfo) + ":EIO"), 1u);
    }
}
