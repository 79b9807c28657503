// The commit of `ploverdane fix` killed (SIGKILL) at each of its points in
// turn: every file is then old or new, never a BUP older than its IFO, and a
// second fix leaves the folder exactly as an uninterrupted fix does.
#include <gtest/gtest.h>

#include <csignal>

#include "cli/cli_runner.h"
#include "support/expected_layout.h"
#include "support/temp_dir.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> fixArgs(const fs::path& videoTs, bool backup)
{
    std::vector<std::string> args{"fix", videoTs.string()};
    if (backup) args.push_back("--backup");
    return args;
}

struct Domain {
    std::string ifo, bup;
};

std::vector<Domain> domainsOf(const BuiltSet& set)
{
    std::vector<Domain> domains{{set.vmg.ifo.filename(), set.vmg.bup.filename()}};
    for (const DomainFiles& vts : set.titleSets) domains.push_back({vts.ifo.filename(), vts.bup.filename()});
    return domains;
}

} // namespace

TEST(CliCrash, KilledAtAnyPointOfTheCommitASecondFixFinishesTheJob)
{
    bool sawHalfDone = false;
    TempDir tmp; // the killed runs' TMPDIR: nothing may be left there either
    for (const char* sample : {"stale", "grown"}) {
        for (bool backup : {false, true}) {
            SCOPED_TRACE(std::string(sample) + (backup ? " with --backup" : ""));
            TempDir referenceDir;
            const fs::path reference = copySample(sample, referenceDir.path()) / "VIDEO_TS";
            const auto old = folderState(reference);
            const std::vector<Domain> domains = domainsOf(builtSetOf(reference));
            ASSERT_EQ(runCli(fixArgs(reference, backup)).exitStatus, 0);
            const auto fixed = folderState(reference);

            int stop = 1;
            for (;; ++stop) {
                SCOPED_TRACE("stopped at point " + std::to_string(stop));
                TempDir dir;
                const fs::path videoTs = copySample(sample, dir.path()) / "VIDEO_TS";
                const CliResult killed = runCli(fixArgs(videoTs, backup), {{"PLOVERDANE_CLI_STOP_AT", std::to_string(stop)},
                                                                           {"TMPDIR", tmp.path().string()}});
                if (killed.signal == 0) {
                    // Past the last point: an ordinary run.
                    EXPECT_EQ(killed.exitStatus, 0) << killed.err;
                    EXPECT_EQ(folderState(videoTs), fixed);
                    break;
                }
                ASSERT_EQ(killed.signal, SIGKILL);

                const auto interrupted = folderState(videoTs);
                bool anyNew = false, anyOld = false;
                for (const Domain& domain : domains) {
                    for (const std::string& file : {domain.ifo, domain.bup}) {
                        const std::string& now = interrupted.at(file);
                        EXPECT_TRUE(now == old.at(file) || now == fixed.at(file)) << file << " is neither old nor new";
                        anyNew = anyNew || (now == fixed.at(file) && now != old.at(file));
                        anyOld = anyOld || (now == old.at(file) && now != fixed.at(file));
                    }
                    if (interrupted.at(domain.ifo) != old.at(domain.ifo)) {
                        EXPECT_EQ(interrupted.at(domain.bup), fixed.at(domain.bup))
                            << domain.ifo << " was replaced before its BUP";
                    }
                }
                sawHalfDone = sawHalfDone || (anyNew && anyOld);

                const CliResult second = runCli(fixArgs(videoTs, backup));
                ASSERT_EQ(second.exitStatus, 0) << second.err;
                EXPECT_EQ(folderState(videoTs), fixed);
                EXPECT_TRUE(matchesLayout(builtSetOf(videoTs), expectedLayout(builtSetOf(videoTs))));
            }
            EXPECT_GT(stop, 3) << "the commit has fewer points than files to replace";
        }
    }
    EXPECT_TRUE(sawHalfDone) << "no stop point fell between two replacements";
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}
