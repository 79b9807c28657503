// The recorder's reading of strace's lines and the crash-state builder, on
// tiny made-up traces whose every crash state can be counted by hand.
#include <set>

#include <gtest/gtest.h>

#include "crash/crash_states.h"
#include "crash/strace_record.h"

using namespace ploverdane_test::crash;
namespace fs = std::filesystem;

namespace {

// strace -xx shows every byte of a string as \xNN.
std::string hex(const std::string& text)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The bytes are taken as unsigned char because a negative char would give an index outside
    // digits. The letter a, 0x61, becomes \x61.
    for (unsigned char c : text) out += std::string("\\x") + digits[c >> 4] + digits[c & 15];
    return out;
}

// A descriptor with its path in angle brackets; only the path is in hex, the number stays plain.
std::string fd(int number, const std::string& path) { return std::to_string(number) + "<" + hex(path) + ">"; }
std::string str(const std::string& text) { return "\"" + hex(text) + "\""; }

// Folder D is inode 1 and D/F is inode 2, so the tests below number the files they add from 3.
FsState oneFile(const std::string& content)
{
    FsState state;
    state.inodes[ROOT_INODE].folder = true;
    state.inodes[1].folder = true;
    state.entries["D"] = 1;
    state.inodes[2].content = std::make_shared<const std::string>(content);
    state.entries["D/F"] = 2;
    return state;
}

// The path must name a file: contentAt() gives null for a missing name or a folder, and the result
// is dereferenced here.
const std::string& contentOf(const FsState& state, const std::string& path) { return *contentAt(state, path); }

TEST(CrashRecord, FollowsDescriptorsPositionsAndNamesThroughAStraceTrace)
{
    const std::string cwd = "/r", at = "AT_FDCWD<" + hex("/r") + ">";
    // Three lines must leave no operation: the open of /etc/passwd, the rename that failed and the
    // unlink outside /r. The write of XY is split in two by a line of process 8 and must still
    // count as one write, at the position the lseek set.
    const std::string trace = "7 openat(" + at + ", " + str("D/.tmp") +
        ", O_RDWR|O_CREAT|O_EXCL|O_CLOEXEC, 0600) = " + fd(3, "/r/D/.tmp") + "\n" + "7   write(" + fd(3, "/r/D/.tmp") +
        ", " + str("abcdef") + ", 6) = 6\n" + "7 lseek(" + fd(3, "/r/D/.tmp") + ", 1, SEEK_SET) = 1\n" + "7 write(" +
        fd(3, "/r/D/.tmp") + ", " + str("XY") + ", 2 <unfinished ...>\n" + "8 openat(" + at + ", " +
        str("/etc/passwd") + ", O_RDONLY) = " + fd(4, "/etc/passwd") + "\n" + "7 <... write resumed>) = 2\n" +
        "7 pwrite64(" + fd(3, "/r/D/.tmp") + ", " + str("Z") + ", 1, 5) = 1\n" + "7 fsync(" + fd(3, "/r/D/.tmp") +
        ") = 0\n" + "7 link(" + str("D/F") + ", " + str("D/.old") + ") = 0\n" + "7 rename(" + str("D/.nope") + ", " +
        str("D/F") + ") = -1 ENOENT (No such file or directory)\n" + "7 renameat(" + fd(5, "/r/D") + ", " +
        str(".tmp") + ", " + fd(5, "/r/D") + ", " + str("F") + ") = 0\n" + "7 mkdir(" + str("/r/B") + ", 0755) = 0\n" +
        "7 rename(" + str("D/.old") + ", " + str("B/F") + ") = 0\n" + "7 unlink(" + str("/elsewhere/x") + ") = 0\n" +
        // A folder's descriptor the trace never saw opened: the sync covers
        // the folder strace names for it.
        "7 fsync(" + fd(9, "/r/B") + ") = 0\n" + "7 +++ exited with 0 +++\n";
    const Record record = parseTrace(trace, oneFile("old"), "/r", cwd);

    std::vector<OpKind> kinds;
    for (const Op& op : record.ops) kinds.push_back(op.kind);
    EXPECT_EQ(kinds,
              (std::vector<OpKind>{OpKind::CREATE, OpKind::WRITE, OpKind::WRITE, OpKind::WRITE, OpKind::FSYNC,
                                   OpKind::LINK, OpKind::RENAME, OpKind::MKDIR, OpKind::RENAME, OpKind::FSYNC}));
    // 0600 has none of the bits in 022, so the expected mode is 0600 itself.
    EXPECT_EQ(record.ops[0].value, 0600u & ~022u);
    // Both names of this rename lie in D, so its inode is listed once, not twice.
    EXPECT_EQ(record.ops[6].folders, std::vector<int>{1});
    EXPECT_EQ(record.ops[8].folders.size(), 2u) << "a rename between folders changes both";
    EXPECT_EQ(record.ops[9].inode, record.ops[7].inode) << "the sync covers the folder made as B";

    const FsState after = replayAll(record);
    // abcdef is written at 0, XY at 1 gives aXYdef, and Z at 5 gives aXYdeZ.
    EXPECT_EQ(contentOf(after, "D/F"), "aXYdeZ");
    // The link made D/.old a second name of the old inode, so its content survives the replacement
    // of D/F and moves on to B/F.
    EXPECT_EQ(contentOf(after, "B/F"), "old");
    EXPECT_FALSE(after.entries.count("D/.tmp"));
    EXPECT_FALSE(after.entries.count("D/.old"));
}

TEST(CrashRecord, CutsWritesAtTheFilesBlocksAndRefusesWhatItCannotFollow)
{
    const std::string at = "AT_FDCWD<" + hex("/r") + ">";
    const std::string open = "1 openat(" + at + ", " + str("D/F") + ", O_WRONLY) = " + fd(3, "/r/D/F") + "\n";
    const std::string big(5000, 'b');
    const Record record =
        parseTrace(open + "1 pwrite64(" + fd(3, "/r/D/F") + ", " + str(big) + ", 5000, 4000) = 5000\n", oneFile("old"),
                   "/r", "/r");
    // 5000 bytes at offset 4000 are cut at 4096 and 8192: 96 bytes, then 4096, then the remaining
    // 808.
    ASSERT_EQ(record.ops.size(), 3u);
    EXPECT_EQ(record.ops[0].bytes.size(), 96u);
    EXPECT_EQ(record.ops[1].value, 4096u);
    EXPECT_EQ(record.ops[1].bytes.size(), 4096u);
    EXPECT_EQ(record.ops[2].value, 8192u);

    // Each line succeeded in the trace but cannot be replayed: a string cut short by strace, a
    // rename of a file from outside the root, and the removal of a name the state does not hold.
    for (const std::string& line : {"1 write(" + fd(3, "/r/D/F") + ", \"" + hex("ab") + "\"..., 9) = 9\n",
                                    "1 rename(" + str("/elsewhere/x") + ", " + str("/r/D/F") + ") = 0\n",
                                    "1 unlink(" + str("/r/D/none") + ") = 0\n"})
        EXPECT_THROW(parseTrace(open + line, oneFile("old"), "/r", "/r"), std::runtime_error) << line;
}

// call is set to the path so that the builder's messages have something to show. Only a CREATE
// gets a mode here; for other kinds value is 0 unless the caller sets it.
Op op(OpKind kind, int inode, const std::string& path = {}, std::vector<int> folders = {})
{
    Op made;
    made.kind = kind;
    made.inode = inode;
    made.path = path;
    made.folders = std::move(folders);
    made.value = kind == OpKind::CREATE ? 0644 : 0;
    made.call = path;
    return made;
}

Op write(int inode, uint64_t offset, const std::string& bytes)
{
    // Nothing is cut into blocks here, so a test that wants a file torn must pass two writes of
    // its own.
    Op made = op(OpKind::WRITE, inode);
    made.value = offset;
    made.bytes = bytes;
    return made;
}

Op rename(int inode, const std::string& from, const std::string& to)
{
    // The folder list is fixed to inode 1, so both names must lie directly in D.
    Op made = op(OpKind::RENAME, inode, from, {1});
    made.to = to;
    return made;
}

std::set<std::string> contentsOf(const CrashStates& states, const std::string& path)
{
    std::set<std::string> contents;
    for (const CrashState& state : states.distinct) {
        const std::string* content = contentAt(state.state, path);
        // "(none)" marks a missing name, which must stay apart from the empty string of a file
        // that exists without content.
        contents.insert(content ? *content : "(none)");
    }
    return contents;
}

// The classic fault: a new file put in place by a rename before its
// content was synced.
TEST(CrashStates, ARenameBeforeTheSyncOfTheContentCanLeaveAnEmptyOrTornFile)
{
    // The last sync is of folder 1 only. It makes the rename certain while both writes to inode 3
    // stay uncertain, even at the end of the run.
    Record record{oneFile("old"),
                  {op(OpKind::CREATE, 3, "D/.tmp", {1}), write(3, 0, "new1"), write(3, 4096, "new2"),
                   rename(3, "D/.tmp", "D/F"), op(OpKind::FSYNC, 1)}};
    // If only the second write persists, the file is extended to 4096 zero bytes before new2. The
    // whole file has new1 in place of the first four of them.
    const std::string torn1 = "new1", torn2 = std::string(4096, '\0') + "new2", whole = "new1" + torn2.substr(4);
    for (Model model : {Model::EXT4_ORDERED, Model::POSIX_MINIMUM}) {
        SCOPED_TRACE(modelName(model));
        const std::set<std::string> contents = contentsOf(crashStates(record, model), "D/F");
        EXPECT_TRUE(contents.count("old") && contents.count(whole));
        EXPECT_TRUE(contents.count("")) << "the content lost, the rename kept";
        EXPECT_TRUE(contents.count(torn1) && contents.count(torn2));
    }

    // The fsync of inode 3 now sits at index 3, before the rename at 4. Any crash that follows the
    // rename therefore finds both writes certain.
    record.ops.insert(record.ops.begin() + 3, op(OpKind::FSYNC, 3));
    for (Model model : {Model::EXT4_ORDERED, Model::POSIX_MINIMUM})
        EXPECT_EQ(contentsOf(crashStates(record, model), "D/F"), (std::set<std::string>{"old", whole}))
            << modelName(model);
}

// Four new names in a folder never synced: ext4 keeps a prefix of them,
// POSIX any set that lacks at most two (at the end, a durability point),
// or a prefix (at each earlier point).
TEST(CrashStates, EntryChangesPersistAsAPrefixOnExt4AndAsAnyBoundedSubsetUnderPosix)
{
    Record record{oneFile("old"), {}};
    for (int i = 0; i < 4; ++i)
        record.ops.push_back(op(OpKind::CREATE, 3 + i, "D/" + std::string(1, char('a' + i)), {1}));
    // No sync makes anything certain, so the prefixes run from no new name to all four, which is 5
    // states however many crash points repeat them.
    EXPECT_EQ(crashStates(record, Model::EXT4_ORDERED).distinct.size(), 5u);
    const CrashStates posix = crashStates(record, Model::POSIX_MINIMUM, Bound{2, true});
    // At the end 1 + 4 + 6 = 11 sets lack at most two names. The earlier points add {} and {a};
    // {a, b} and {a, b, c} are already among the 11.
    EXPECT_EQ(posix.distinct.size(), 11u + 2u); // 11 sets of two or more, and {}, {a}
    // With one loss allowed the end gives 1 + 4 = 5 sets, and {a, b, c} is one of them.
    EXPECT_EQ(crashStates(record, Model::POSIX_MINIMUM, Bound{1, true}).distinct.size(),
              5u + 3u); // and {}, {a}, {a, b}

    // A folder sync makes them all certain.
    record.ops.push_back(op(OpKind::FSYNC, 1));
    // The point before the sync is now a durability point and gives the 11 sets that the end gave
    // before.
    const CrashStates synced = crashStates(record, Model::POSIX_MINIMUM, Bound{2, true});
    EXPECT_EQ(synced.distinct.size(), 13u) << "the same states before the sync, one after it, already among them";

    // A file's changes depend on its creation; a rename on what it moves.
    Record chain{
        oneFile("old"),
        {op(OpKind::CREATE, 3, "D/.tmp", {1}), write(3, 0, "new"), op(OpKind::FSYNC, 3), rename(3, "D/.tmp", "D/F")}};
    // The write is synced at index 2, before the rename at 3. If the creation is lost, the rename
    // finds no inode to move and F stays old.
    const std::set<std::string> contents = contentsOf(crashStates(chain, Model::POSIX_MINIMUM), "D/F");
    EXPECT_EQ(contents, (std::set<std::string>{"old", "new"})) << "never an empty file under F";
}

} // namespace
