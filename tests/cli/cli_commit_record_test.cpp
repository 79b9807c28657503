// The commit record's text: what a fix writes is read back as written, and
// anything that is not a whole record of the format is not a record at all
// (the next fix then refuses the folder rather than trust it).
#include <string>

#include <gtest/gtest.h>

#include "commit/commit_record.h"

using namespace ploverdane_cli;

namespace {

// Sixty-four lowercase hex digits make a digest the parser takes; the cases below show 63 digits
// or capitals being refused. OLD and NEW differ so that swapped digests would show.
const std::string OLD = std::string(64, 'a');
const std::string NEW = std::string(64, 'b');

// Spells out one file's lines by hand, without formatCommitRecord, so the tests hold the format
// itself. The read-only line comes last and is there only when the flag is set.
std::string group(const std::string& name, bool readOnly = false)
{
    return "file " + name + "\nold 12288 " + OLD + "\nnew 14336 " + NEW + "\n" + (readOnly ? "read-only\n" : "");
}

} // namespace

TEST(CommitRecord, ReadsBackWhatItWrites)
{
    CommitRecord record;
    // Sizes must match the 12288 and 14336 written in group(), or the text comparison fails. One
    // file of each flag value covers the optional line both absent and present.
    record.files.push_back({"VIDEO_TS.BUP", {12288, OLD}, {14336, NEW}, false});
    record.files.push_back({"VIDEO_TS.IFO", {12288, OLD}, {14336, NEW}, true});
    const std::string text = formatCommitRecord(record);
    // The exact text is compared because a format change made in writer and reader alike would
    // still pass a round trip.
    EXPECT_EQ(text, "ploverdane-commit 1\n" + group("VIDEO_TS.BUP") + group("VIDEO_TS.IFO", true) + "end\n");

    const auto parsed = parseCommitRecord(text);
    // Stops the test here on failure, since the lines below dereference the result.
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->files.size(), 2u);
    EXPECT_EQ(parsed->files[0].name, "VIDEO_TS.BUP");
    EXPECT_FALSE(parsed->files[0].readOnly);
    EXPECT_EQ(parsed->files[1].name, "VIDEO_TS.IFO");
    EXPECT_TRUE(parsed->files[1].readOnly);
    EXPECT_EQ(parsed->files[1].old, (ContentDigest{12288, OLD}));
    EXPECT_EQ(parsed->files[1].replaced, (ContentDigest{14336, NEW}));
}

TEST(CommitRecord, AnythingButAWholeRecordIsNone)
{
    const std::string head = "ploverdane-commit 1\n";
    // Duplicates are judged by name alone: in "one name twice" the two groups differ in their
    // read-only line and are still refused.
    const struct {
        const char* why;
        std::string text;
    } cases[] = {
        {"no end line", head + group("VIDEO_TS.IFO")},
        {"no line end after end", head + group("VIDEO_TS.IFO") + "end"},
        {"another version", "ploverdane-commit 2\n" + group("VIDEO_TS.IFO") + "end\n"},
        {"a group cut short", head + "file VIDEO_TS.IFO\nold 12288 " + OLD + "\nend\n"},
        {"read-only twice", head + group("VIDEO_TS.IFO", true) + "read-only\nend\n"},
        {"read-only before its group", head + "read-only\n" + group("VIDEO_TS.IFO") + "end\n"},
        {"a name with a folder", head + group("../VIDEO_TS.IFO") + "end\n"},
        {"one name twice", head + group("VIDEO_TS.IFO") + group("VIDEO_TS.IFO", true) + "end\n"},
        {"a digest in capitals",
         head + "file VIDEO_TS.IFO\nold 12288 " + std::string(64, 'A') + "\nnew 14336 " + NEW + "\nend\n"},
        {"a doubled space in a digest line",
         head + "file VIDEO_TS.IFO\nold  12288 " + OLD + "\nnew 14336 " + NEW + "\nend\n"},
        {"a tab in a digest line", head + "file VIDEO_TS.IFO\nold 12288\t" + OLD + "\nnew 14336 " + NEW + "\nend\n"},
        {"a space after a digest", head + "file VIDEO_TS.IFO\nold 12288 " + OLD + " \nnew 14336 " + NEW + "\nend\n"},
        {"a digest one digit short",
         head + "file VIDEO_TS.IFO\nold 12288 " + OLD.substr(1) + "\nnew 14336 " + NEW + "\nend\n"},
    };
    for (const auto& c : cases) {
        // Names the failing case, as every case shares one expectation.
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(parseCommitRecord(c.text));
    }
    // Also shows that the header is accepted, so the refusals above don't come from it.
    EXPECT_TRUE(parseCommitRecord(head + "end\n")) << "a record of no file is whole";
}
