// fix --backup after a cut: the backup folder is whole under its name or
// not there under it, the same command takes over the folder the cut run's
// commit record names and finishes it, and check names what the cut left.
// Backups never go onto the disc: not into VIDEO_TS, nor beside it in the
// disc's folder.
#include <csignal>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "cli/fix_scenario.h"
#include "cli/mount.h"
#include "support/temp_dir.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

const char* const INTERRUPTED = "ploverdane check: a fix was interrupted: run fix again to finish it (it left ";

fs::path partialOf(const fs::path& place) { return place.string() + ".ploverdane-partial"; }

// The place of the one backup folder beside the disc, finished or not.
std::optional<fs::path> defaultPlaceBeside(const fs::path& videoTs)
{
    const fs::path disc = videoTs.parent_path();
    const std::string prefix = disc.filename().string() + ".ploverdane-backup-";
    std::optional<fs::path> place;
    for (const auto& entry : fs::directory_iterator(disc.parent_path())) {
        std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        if (name.size() > 19 && name.compare(name.size() - 19, 19, ".ploverdane-partial") == 0)
            name.resize(name.size() - 19);
        EXPECT_FALSE(place && *place != disc.parent_path() / name) << "two backup folders beside the disc";
        place = disc.parent_path() / name;
    }
    return place;
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Where to cut: the how-manyth call, counted as the interposer counts them,
// that matches; a link mode and a copy mode count differently.
struct Cut {
    const char* name;
    bool (*matches)(const TracedCall& call);
    int nth;
    bool partial; // the backup folder is left under its temporary name
    bool named;   // or under its own name, whole
};

fs::path target(const TracedCall& call) { return call.arguments.size() > 1 ? fs::path(call.arguments[1]) : fs::path(); }

const Cut CUTS[] = {
    {"while the backup is made",
     [](const TracedCall& call) {
         return (call.call == "link" || call.call == "rename") &&
             endsWith(target(call).parent_path().string(), ".ploverdane-partial");
     },
     2, true, false},
    {"after the first BUP is replaced",
     [](const TracedCall& call) {
         return call.call == "rename" && target(call).parent_path().filename() == "VIDEO_TS" &&
             target(call).extension() == ".BUP";
     },
     1, false, true},
    {"while the recovery names are removed",
     [](const TracedCall& call) {
         return call.call == "unlink" && !call.arguments.empty() &&
             fs::path(call.arguments[0]).filename().string().rfind(".ploverdane-old.", 0) == 0;
     },
     2, false, true},
};

// The fault that kills a fix with args at the cut, from a trace of the
// same fix on a copy of the set (args name it as videoTs, and a DIR as dir).
std::string faultAt(const Cut& cut, std::vector<std::string> args, const fs::path& dir)
{
    TempDir copy, traces;
    const fs::path videoTs = copySample("grown", copy.path()) / "VIDEO_TS";
    args[1] = videoTs.string();
    if (args.back() != "--backup") args.back() = "--backup=" + dir.string();
    const fs::path trace = traces.path() / "trace";
    EXPECT_EQ(runCli(args, withFaults("", trace)).exitStatus, 0);
    int seen = 0;
    for (const TracedCall& call : readTrace(trace))
        if (cut.matches(call) && ++seen == cut.nth) return call.call + ":" + std::to_string(call.number) + ":SIGKILL";
    return "";
}

enum class Place {
    BESIDE_THE_DISC,
    DIR,
    DIR_ON_ANOTHER_FILE_SYSTEM
};

} // namespace

TEST(CliBackup, TheSameCommandAfterACutFinishesTheBackupItsRecordNames)
{
    const FolderState fixed = FixScenario{"grown", false, false}.fixedState();
    for (const Place where : {Place::BESIDE_THE_DISC, Place::DIR, Place::DIR_ON_ANOTHER_FILE_SYSTEM})
        for (const Cut& cut : CUTS) {
            Mount other;
            if (where == Place::DIR_ON_ANOTHER_FILE_SYSTEM)
                if (const std::string error = other.tmpfs("size=8m"); !error.empty()) {
                    std::cout << "skipped --backup=DIR on another file system: cannot mount a tmpfs: " << error << '\n';
                    break;
                }
            SCOPED_TRACE(std::string(cut.name) +
                         (where == Place::BESIDE_THE_DISC ? ", beside the disc"
                              : where == Place::DIR       ? ", --backup=DIR"
                                                          : ", --backup=DIR on a tmpfs"));
            TempDir dir, elsewhere;
            const fs::path videoTs = copySample("grown", dir.path()) / "VIDEO_TS";
            const FolderState pristine = folderState(videoTs);
            std::vector<std::string> args{"fix", videoTs.string(), "--backup"};
            std::optional<fs::path> place;
            if (where != Place::BESIDE_THE_DISC) {
                place = (where == Place::DIR ? elsewhere.path() : other.path()) / "kept";
                args.back() = "--backup=" + place->string();
            }
            const std::string fault = faultAt(cut, args, place ? place->parent_path() / "trial" : fs::path());
            ASSERT_NE(fault, "");
            const CliResult killed = runCli(args, withFaults(fault));
            ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
            if (!place) place = defaultPlaceBeside(videoTs);
            ASSERT_TRUE(place) << "no backup folder was begun";
            EXPECT_EQ(fs::is_directory(partialOf(*place)), cut.partial);
            EXPECT_EQ(fs::is_directory(*place), cut.named);

            const CliResult check = runCli({"check", videoTs.string()});
            EXPECT_EQ(check.exitStatus, 1);
            EXPECT_NE(check.err.find(INTERRUPTED), std::string::npos) << check.err;
            if (cut.partial) {
                EXPECT_NE(check.err.find(INTERRUPTED + std::string("a backup folder it did not finish, ") +
                                         partialOf(*place).string() + ")\n"),
                          std::string::npos)
                    << check.err;
            }

            const CliResult again = runCli(args);
            ASSERT_EQ(again.exitStatus, 0) << again.err;
            EXPECT_EQ(folderState(videoTs), fixed);
            EXPECT_FALSE(fs::exists(partialOf(*place)));
            EXPECT_EQ(defaultPlaceBeside(videoTs), where == Place::BESIDE_THE_DISC ? place : std::nullopt);
            // The words point at the folder that holds every old file, whole.
            EXPECT_NE(again.out.find(place->string()), std::string::npos) << again.out;
            const FolderState kept = folderState(*place);
            size_t changed = 0;
            for (const auto& [name, state] : pristine)
                if (fixed.at(name) != state) {
                    ++changed;
                    EXPECT_EQ(kept.count(name) ? kept.at(name) : "missing", state) << name;
                }
            EXPECT_EQ(kept.size(), changed);
            const CliResult after = runCli({"check", videoTs.string()});
            EXPECT_EQ(after.exitStatus, 0);
            EXPECT_EQ(after.err, "");
        }
}

// A backup folder the record names that no longer holds the old files is
// not taken over: refused by name, nothing changed.
TEST(CliBackup, ARecordedBackupThatLostAFileIsRefused)
{
    TempDir dir, elsewhere;
    const fs::path videoTs = copySample("grown", dir.path()) / "VIDEO_TS";
    const fs::path place = elsewhere.path() / "kept";
    const std::vector<std::string> args{"fix", videoTs.string(), "--backup=" + place.string()};
    ASSERT_EQ(runCli(args, withFaults("rename:2:SIGKILL")).signal, SIGKILL);
    // A new file, not a write through the link the backup shares with the
    // recovery name.
    fs::remove(place / "VIDEO_TS.IFO");
    std::ofstream(place / "VIDEO_TS.IFO") << "changed";
    // The set and the old contents stay; the cut run's copies may go.
    auto kept = [&videoTs] {
        FolderState state = folderState(videoTs);
        for (auto entry = state.begin(); entry != state.end();)
            entry = entry->first.rfind(".ploverdane-", 0) == 0 && entry->first.rfind(".ploverdane-old.", 0) != 0
                ? state.erase(entry)
                : std::next(entry);
        return state;
    };
    const FolderState before = kept();
    const CliResult check = runCli({"check", videoTs.string()});
    EXPECT_NE(check.err.find("ploverdane check: " + place.string() +
                             ", the backup folder of the interrupted fix, does not hold VIDEO_TS.IFO as it was: "
                             "move it out of the way before fix --backup\n"),
              std::string::npos)
        << check.err;
    const CliResult fix = runCli(args);
    EXPECT_EQ(fix.exitStatus, 2);
    EXPECT_EQ(fix.err,
              "ploverdane fix: " + place.string() +
                  ": the backup folder an interrupted fix made does not hold VIDEO_TS.IFO as it was: move "
                  "the folder out of the way and run fix again; nothing was changed (error 100, CLI_HOST_FAILURE)\n");
    EXPECT_EQ(kept(), before);
    // Another DIR than the record's is refused too.
    const CliResult other = runCli({"fix", videoTs.string(), "--backup=" + (elsewhere.path() / "other").string()});
    EXPECT_EQ(other.exitStatus, 2);
    EXPECT_NE(other.err.find(": an interrupted fix keeps its backup in " + place.string() +
                             ": run the same fix again, with --backup=" + place.string() + "; nothing was changed"),
              std::string::npos)
        << other.err;
    EXPECT_EQ(kept(), before);
}

// An image of the disc's folder carries everything in it.
TEST(CliBackup, ABackupFolderOnTheDiscIsRefusedBeforeAnythingChanges)
{
    TempDir dir, elsewhere;
    const fs::path disc = copySample("stale", dir.path());
    const fs::path videoTs = disc / "VIDEO_TS";
    fs::create_directory_symlink(disc, elsewhere.path() / "link");
    const FolderState setBefore = folderState(videoTs), discBefore = folderState(disc);
    for (const fs::path& inside : {videoTs / "kept", disc / "kept", disc, elsewhere.path() / "link" / "old"}) {
        SCOPED_TRACE(inside.string());
        const CliResult fix = runCli({"fix", "--backup=" + inside.string(), videoTs.string()});
        EXPECT_EQ(fix.exitStatus, 2);
        EXPECT_EQ(fix.err,
                  "ploverdane fix: " + inside.lexically_normal().string() +
                      ": the backup would be in the disc's folder, and so on the disc: --backup=DIR must "
                      "name a folder outside " +
                      disc.string() + "; nothing was changed (error 100, CLI_HOST_FAILURE)\n");
        EXPECT_EQ(folderState(videoTs), setBefore);
        EXPECT_EQ(folderState(disc), discBefore);
    }
}

// Each leftover of a cut run is named, with exit 1; the next fix removes
// it, and check then says nothing of it.
TEST(CliBackup, CheckNamesWhatACutRunLeftAndTheNextFixRemovesIt)
{
    const FixScenario grown{"grown", false, false};
    const std::vector<CommitPoint> points = commitPointsOf(grown);
    auto lastRecoveryRemoval = [&] {
        std::string fault;
        for (const CommitPoint& point : points)
            if (point.call == "unlink" && point.what.rfind(".ploverdane-old.", 0) == 0) fault = point.fault("SIGKILL");
        return fault;
    };
    struct Case {
        const char* name;
        const char* sample;
        std::vector<std::string> options;
        std::string fault;
        const char* left; // the start of what check says was left
    } cases[] = {
        {"the commit record alone", "grown", {}, lastRecoveryRemoval(), "its commit record .ploverdane-commit)"},
        // shrunk plays as it is; --pack packs it. The first sync is the copies'.
        {"a --pack run's copies", "shrunk", {"--pack"}, "fsync:1:SIGKILL", "its copies .ploverdane-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.fault.empty());
        TempDir dir;
        const fs::path videoTs = copySample(c.sample, dir.path()) / "VIDEO_TS";
        std::vector<std::string> args{"fix", videoTs.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(runCli(args, withFaults(c.fault)).signal, SIGKILL);
        const CliResult check = runCli({"check", videoTs.string()});
        EXPECT_EQ(check.exitStatus, 1);
        EXPECT_NE(check.err.find(INTERRUPTED + std::string(c.left)), std::string::npos) << check.err;
        const CliResult fix = runCli(args);
        EXPECT_EQ(fix.exitStatus, 0) << fix.err;
        EXPECT_TRUE(hiddenNamesIn(folderState(videoTs)).empty());
        const CliResult after = runCli({"check", videoTs.string()});
        EXPECT_EQ(after.err, "");
    }

    // A backup folder beside the disc under its temporary name, with no
    // record: a run that is gone began it.
    TempDir dir;
    const fs::path videoTs = copySample("consistent", dir.path()) / "VIDEO_TS";
    const fs::path partial = dir.path() / "consistent.ploverdane-backup-20260101T000000Z.ploverdane-partial";
    fs::create_directory(partial);
    std::ofstream(partial / "VIDEO_TS.IFO") << "part";
    const CliResult check = runCli({"check", "--quiet", videoTs.string()});
    EXPECT_EQ(check.exitStatus, 1);
    EXPECT_EQ(check.err, INTERRUPTED + std::string("a backup folder it did not finish, ") + partial.string() + ")\n");
    EXPECT_EQ(runCli({"fix", "--backup", videoTs.string()}).exitStatus, 0);
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(runCli({"check", "--quiet", videoTs.string()}).exitStatus, 0);
}

// Backups that an image of the disc's folder would carry: folders named as
// fix --backup names them, and copies of the set, inside VIDEO_TS or beside
// it; a warning, as for NAME.bak.
TEST(CliBackup, CheckNamesBackupsOnTheDisc)
{
    TempDir dir;
    const fs::path disc = copySample("consistent", dir.path());
    fs::create_directory(disc / "VIDEO_TS" / "consistent.ploverdane-backup-20260101T000000Z");
    fs::create_directory(disc / "old");
    fs::copy_file(disc / "VIDEO_TS" / "VIDEO_TS.BUP", disc / "old" / "VIDEO_TS.BUP");
    fs::copy_file(disc / "VIDEO_TS" / "VIDEO_TS.IFO", disc / "VIDEO_TS.IFO.bak");
    fs::create_directory(disc / "AUDIO_TS");
    fs::create_directory(disc / "extras"); // nothing of a set in it
    const CliResult check = runCli({"check", "--quiet", (disc / "VIDEO_TS").string()});
    EXPECT_EQ(check.exitStatus, 0);
    EXPECT_EQ(check.err,
              "ploverdane check: consistent.ploverdane-backup-20260101T000000Z would be burned onto the disc: move it "
              "out\n"
              "ploverdane check: VIDEO_TS.IFO.bak, beside VIDEO_TS, would be burned onto the disc with it: move it "
              "out of the disc's folder\n"
              "ploverdane check: old, beside VIDEO_TS, would be burned onto the disc with it: move it out of the "
              "disc's folder\n");
}
