// A user who may write to the folder, racing a fix run by root: an
// unprivileged process that watches the folder (inotify) swaps every name
// the fix creates for a symbolic link to a file only root may read, under
// CPU load. No file outside the folder may change (bytes, owner, mode), and
// fix may exit 0 only with every IFO and BUP a regular file holding its
// fixed content.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/cli_runner.h"
#include "cli/fix_scenario.h"
#include "support/temp_dir.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

constexpr uid_t ATTACKER = 64203;
constexpr int RUNS = 300;

// Child processes killed and reaped when the object goes.
class Children {
public:
    ~Children()
    {
        for (const pid_t pid : pids_) ::kill(pid, SIGKILL);
        for (const pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
    }

    template <typename Body>
    void start(Body body)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            body();
            ::_exit(0);
        }
        ASSERT_GT(pid, 0);
        pids_.push_back(pid);
    }

private:
    std::vector<pid_t> pids_;
};

// Shared between the test and the attacker: whether to attack, and how
// many names it swapped.
struct Scoreboard {
    std::atomic<int> armed;
    std::atomic<int> swapped;
};

// As ATTACKER: every new ".ploverdane-" name in folder becomes a link to target.
void attack(const fs::path& folder, const fs::path& target, Scoreboard& board)
{
    if (::setgroups(0, nullptr) != 0 || ::setresgid(ATTACKER, ATTACKER, ATTACKER) != 0 ||
        ::setresuid(ATTACKER, ATTACKER, ATTACKER) != 0)
        ::_exit(1);
    const int watch = ::inotify_init1(0);
    if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_CREATE) < 0) ::_exit(1);
    alignas(inotify_event) char buffer[64 * 1024];
    for (long n = 0;; ++n) {
        const ssize_t got = ::read(watch, buffer, sizeof buffer);
        if (got <= 0) ::_exit(1);
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            const std::string name = event->len ? event->name : "";
            if (!board.armed || name.rfind(".ploverdane-", 0) != 0) continue;
            const fs::path link = folder / ("swap-" + std::to_string(n));
            if (::symlink(target.c_str(), link.c_str()) == 0 && ::rename(link.c_str(), (folder / name).c_str()) == 0)
                ++board.swapped;
        }
    }
}

struct FileFacts {
    std::string bytes;
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool operator==(const FileFacts& other) const
    {
        return bytes == other.bytes && owner == other.owner && group == other.group && mode == other.mode;
    }
};

FileFacts factsOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    std::ifstream in(path, std::ios::binary);
    return {std::string(std::istreambuf_iterator<char>(in), {}), info.st_uid, info.st_gid, info.st_mode};
}

// The folder holds a fresh copy of the sample, everything ATTACKER's.
void resetFolder(const fs::path& videoTs, const fs::path& sample)
{
    for (const auto& entry : fs::directory_iterator(videoTs)) fs::remove_all(entry.path());
    for (const auto& entry : fs::directory_iterator(sample)) {
        const fs::path copy = videoTs / entry.path().filename();
        fs::copy_file(entry.path(), copy);
        EXPECT_EQ(::chown(copy.c_str(), ATTACKER, ATTACKER), 0);
        ::chmod(copy.c_str(), 0644);
    }
}

} // namespace

TEST(CliRace, NamesSwappedForLinksToARootFileNeverLetFixWriteOutsideTheFolder)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: fix runs as root against an unprivileged user";
    TempDir dir;
    fs::create_directories(dir.path() / "sample");
    const fs::path sampleCopy = copySample("stale", dir.path() / "sample") / "VIDEO_TS";
    const fs::path videoTs = dir.path() / "disc" / "VIDEO_TS";
    fs::create_directories(videoTs);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(videoTs.parent_path().c_str(), 0755);
    ASSERT_EQ(::chown(videoTs.c_str(), ATTACKER, ATTACKER), 0);
    const fs::path secret = dir.path() / "root-only";
    std::ofstream(secret) << "root's own bytes\n";
    ::chmod(secret.c_str(), 0600);
    const FileFacts secretBefore = factsOf(secret);

    // The fixed IFO and BUP files, from a run without the attacker.
    resetFolder(videoTs, sampleCopy);
    ASSERT_EQ(runCli({"fix", videoTs.string()}).exitStatus, 0);
    std::map<std::string, std::string> fixed;
    for (const auto& [name, state] : folderState(videoTs))
        if (name.find(".IFO") != std::string::npos || name.find(".BUP") != std::string::npos) fixed[name] = state;

    auto* board = static_cast<Scoreboard*>(
        ::mmap(nullptr, sizeof(Scoreboard), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(board, MAP_FAILED);
    new (board) Scoreboard{};
    Children children;
    children.start([&] { attack(videoTs, secret, *board); });
    for (unsigned i = 0; i < std::thread::hardware_concurrency(); ++i)
        children.start([] {
            for (volatile unsigned long spin = 0;; ++spin) {}
        });

    int fixedRuns = 0;
    for (int run = 0; run < RUNS; ++run) {
        board->armed = 0;
        resetFolder(videoTs, sampleCopy);
        board->armed = 1;
        const CliResult fix = runCli({"fix", "--backup", videoTs.string()});
        board->armed = 0;
        ASSERT_TRUE(factsOf(secret) == secretBefore) << "run " << run << ": " << fix.err;
        ASSERT_TRUE(fix.exitStatus == 0 || fix.exitStatus == 2) << fix.exitStatus << " " << fix.err;
        if (fix.exitStatus != 0) continue;
        ++fixedRuns;
        const FolderState after = folderState(videoTs);
        for (const auto& [name, state] : fixed) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(videoTs / name))) << "run " << run << ": " << name;
            EXPECT_EQ(after.at(name), state) << "run " << run << ": " << name;
        }
    }
    EXPECT_GT(board->swapped.load(), 0) << "the attacker never won a race: the test proved nothing";
    std::cout << "[          ] " << fixedRuns << " of " << RUNS << " fixes finished, " << board->swapped.load()
              << " names swapped\n";
    ::munmap(board, sizeof(Scoreboard));
}

// A user who may write to the folder above the set, racing a fix run by
// root: another process of theirs keeps exchanging (renameat2
// RENAME_EXCHANGE) the disc's folder, or its VIDEO_TS, with a symbolic link
// to root's own set, as fast as it can, while each fix runs. Whatever the
// moment, the fix works on one folder from its first look to its last
// write: each set ends either as it was or wholly fixed, with its own owner
// and modes, never both fixed, and exit 0 only when one of them was fixed.

namespace {

enum class Swapped {
    DISC_FOLDER,
    VIDEO_TS
};

struct SwapCase {
    const char* name;
    Swapped what;
};

std::ostream& operator<<(std::ostream& out, const SwapCase& swap) { return out << swap.name; }

// Shared between the test and the swapper: whether to swap, the round the
// test waits for (the names put back as they were), and how many swaps
// there were, in all and in the last round.
struct SwapBoard {
    std::atomic<int> armed;
    std::atomic<int> round;
    std::atomic<int> restoredRound;
    std::atomic<long> swaps;
    std::atomic<long> swapsThisRound;
};

bool exchange(const fs::path& a, const fs::path& b)
{
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

// As ATTACKER: a and b change places while armed; once disarmed, they are
// put back and the round acknowledged.
void keepSwapping(const fs::path& a, const fs::path& b, SwapBoard& board)
{
    if (::setgroups(0, nullptr) != 0 || ::setresgid(ATTACKER, ATTACKER, ATTACKER) != 0 ||
        ::setresuid(ATTACKER, ATTACKER, ATTACKER) != 0)
        ::_exit(1);
    bool swapped = false;
    unsigned seed = 33;
    for (;;) {
        const int round = board.round;
        if (!board.armed) {
            if (swapped && exchange(a, b)) swapped = false;
            if (!swapped) board.restoredRound = round;
            ::usleep(100);
            continue;
        }
        if (!exchange(a, b)) ::_exit(1);
        swapped = !swapped;
        ++board.swaps;
        ++board.swapsThisRound;
        ::usleep(rand_r(&seed) % 200);
    }
}

// folderState with each entry's owner.
std::map<std::string, std::string> ownedState(const fs::path& folder)
{
    std::map<std::string, std::string> state = folderState(folder);
    for (auto& [name, text] : state) {
        struct stat info {};
        ::lstat((folder / name).c_str(), &info);
        text += ", owner " + std::to_string(info.st_uid);
    }
    return state;
}

void copySet(const fs::path& videoTs, const fs::path& sample, uid_t owner, mode_t mode)
{
    for (const auto& entry : fs::directory_iterator(videoTs)) fs::remove_all(entry.path());
    for (const auto& entry : fs::directory_iterator(sample)) {
        const fs::path copy = videoTs / entry.path().filename();
        fs::copy_file(entry.path(), copy);
        EXPECT_EQ(::chown(copy.c_str(), owner, owner), 0);
        ::chmod(copy.c_str(), mode);
    }
}

// One set's folder, its original and its fixed state.
struct RaceSet {
    fs::path videoTs;
    fs::path sample;
    uid_t owner;
    mode_t mode;
    std::map<std::string, std::string> original;
    std::map<std::string, std::string> fixed;

    void reset() { copySet(videoTs, sample, owner, mode); }

    void learnStates()
    {
        reset();
        original = ownedState(videoTs);
        ASSERT_EQ(runCli({"fix", videoTs.string()}).exitStatus, 0);
        fixed = ownedState(videoTs);
        ASSERT_NE(original, fixed);
        reset();
    }
};

class CliRaceParent : public ::testing::TestWithParam<SwapCase> {};

} // namespace

TEST_P(CliRaceParent, FixWorksOnOneFolderWhileItsParentIsSwapped)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: fix runs as root against an unprivileged user";
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const fs::path attic = dir.path() / "attic";
    const fs::path disc = attic / "disc";
    RaceSet user{disc / "VIDEO_TS", {}, ATTACKER, 0644, {}, {}};
    RaceSet root{dir.path() / "root-disc" / "VIDEO_TS", {}, 0, 0600, {}, {}};
    fs::create_directories(user.videoTs);
    fs::create_directories(root.videoTs);
    fs::create_directories(dir.path() / "samples");
    user.sample = copySample("stale", dir.path() / "samples") / "VIDEO_TS";
    root.sample = copySample("grown", dir.path() / "samples") / "VIDEO_TS";
    for (const fs::path& folder : {attic, disc, user.videoTs}) {
        ASSERT_EQ(::chown(folder.c_str(), ATTACKER, ATTACKER), 0);
        ::chmod(folder.c_str(), 0755);
    }
    ::chmod(root.videoTs.parent_path().c_str(), 0755);
    ::chmod(root.videoTs.c_str(), 0700);
    user.learnStates();
    root.learnStates();

    // The link the swapper exchanges with the real folder, made as its owner would.
    const bool discSwapped = GetParam().what == Swapped::DISC_FOLDER;
    const fs::path real = discSwapped ? disc : user.videoTs;
    const fs::path link = real.parent_path() / "other";
    fs::create_symlink(discSwapped ? root.videoTs.parent_path() : root.videoTs, link);
    ASSERT_EQ(::lchown(link.c_str(), ATTACKER, ATTACKER), 0);

    auto* board = static_cast<SwapBoard*>(
        ::mmap(nullptr, sizeof(SwapBoard), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(board, MAP_FAILED);
    new (board) SwapBoard{};
    Children children;
    children.start([&] { keepSwapping(real, link, *board); });
    for (unsigned i = 0; i < std::thread::hardware_concurrency(); ++i)
        children.start([] {
            for (volatile unsigned long spin = 0;; ++spin) {}
        });

    int fixedRuns = 0, swappedRuns = 0;
    for (int run = 0; run < RUNS; ++run) {
        board->swapsThisRound = 0;
        board->armed = 1;
        const CliResult fix = runCli({"fix", disc.string()});
        board->armed = 0;
        const int round = ++board->round;
        while (board->restoredRound != round) ::usleep(100);
        if (board->swapsThisRound > 0) ++swappedRuns;
        const auto userAfter = ownedState(user.videoTs), rootAfter = ownedState(root.videoTs);
        const bool userFixed = userAfter == user.fixed, rootFixed = rootAfter == root.fixed;
        ASSERT_TRUE(userFixed || userAfter == user.original) << "run " << run << ": the user's set mixed: " << fix.err;
        ASSERT_TRUE(rootFixed || rootAfter == root.original) << "run " << run << ": root's set mixed: " << fix.err;
        ASSERT_FALSE(userFixed && rootFixed) << "run " << run << ": both sets written: " << fix.err;
        ASSERT_TRUE(fix.exitStatus == 0 || fix.exitStatus == 2) << fix.exitStatus << " " << fix.err;
        if (fix.exitStatus == 0) {
            ++fixedRuns;
            ASSERT_TRUE(userFixed || rootFixed) << "run " << run << ": exit 0 with nothing fixed: " << fix.out;
        }
        if (userFixed) user.reset();
        if (rootFixed) root.reset();
    }
    EXPECT_GT(swappedRuns, RUNS / 2) << "the folders were seldom swapped during a fix: the test proved little";
    std::cout << "[          ] " << fixedRuns << " of " << RUNS << " fixes finished, " << board->swaps.load()
              << " swaps, during " << swappedRuns << " runs\n";
    ::munmap(board, sizeof(SwapBoard));
}

INSTANTIATE_TEST_SUITE_P(Swaps, CliRaceParent,
                         ::testing::Values(SwapCase{"DiscFolder", Swapped::DISC_FOLDER},
                                           SwapCase{"VideoTs", Swapped::VIDEO_TS}),
                         [](const ::testing::TestParamInfo<SwapCase>& row) { return std::string(row.param.name); });
