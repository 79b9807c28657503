// `ploverdane check` on the shipped sets: its exit status, what it prints,
// and that it never changes the folder.
#include <algorithm>
#include <csignal>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "cli/cli_json.h"
#include "cli/cli_runner.h"
#include "cli/layout_changes.h"
#include "support/byte_access.h"
#include "support/expected_layout.h"
#include "support/temp_dir.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

using Damage = std::function<void(const fs::path& videoTs)>;

void noDamage(const fs::path&) {}
void removeFirstTitleVob(const fs::path& videoTs) { fs::remove(videoTs / "VTS_01_1.VOB"); }
void breakIdentifier(const fs::path& videoTs) { pokeBytes(videoTs / "VTS_02_0.IFO", 0, "DVDVIDEO-VMG"); }
void removeBup(const fs::path& videoTs) { fs::remove(videoTs / "VTS_03_0.BUP"); }

} // namespace

TEST(CliCheck, ExitStatusTellsConsistentFromStaleFromBrokenAndTheFolderStaysAsItWas)
{
    struct Case {
        const char* sample;
        Damage damage;
        int status;
        const char* errorLine; // exactly
    } cases[] = {
        {"consistent", noDamage, 0, nullptr},
        {"stale", noDamage, 1, nullptr},
        {"grown", noDamage, 1, nullptr},
        {"stale", removeFirstTitleVob, 2,
         "ploverdane check: a file the set needs is missing (error -21, ERR_FILE_MISSING); file VTS_01_1.VOB; "
         "in title set 1, title VOB file 1\n"},
        {"consistent", breakIdentifier, 2,
         "ploverdane check: file does not begin with DVDVIDEO-VMG/-VTS (error -20, ERR_BAD_IDENTIFIER); file "
         "VTS_02_0.IFO; in title set 2\n"},
        {"stale", removeBup, 2,
         "ploverdane check: a file the set needs is missing (error -21, ERR_FILE_MISSING); file VTS_03_0.BUP; "
         "in title set 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        TempDir dir;
        const fs::path set = copySample(c.sample, dir.path());
        c.damage(set / "VIDEO_TS");
        const auto before = folderState(set / "VIDEO_TS");

        const CliResult result = runCli({"check", set.string()});
        EXPECT_EQ(result.exitStatus, c.status) << result.err;
        EXPECT_EQ(folderState(set / "VIDEO_TS"), before);
        if (c.status != 2) {
            EXPECT_EQ(result.err, "");
            continue;
        }
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.errorLine);
    }
}

// Each field the layout moves is one change, in the IFO and the BUP apart,
// worked out by hand (see sampleLayout): in the stale sample title set 1 grew
// by 26 sectors, so titles 3 to 5 move; in the grown one its IFO grew by 3,
// so its own addresses move too, and titles 3 to 5 by 6; none in the
// consistent one. Offsets: TT_SRP#i at 2048 + 8 + 12 (i - 1) + 8.
TEST(CliCheck, JsonListsEachFieldTheLayoutMovesWithOldAndNewValue)
{
    struct Change {
        std::string file;
        uint32_t offset;
        std::string field;
        unsigned title, titleSet, titleInSet; // 0 where the change has none
        uint32_t oldValue, newValue;
    };
    auto inBoth = [](const std::string& stem, std::vector<Change> changes) {
        std::vector<Change> both;
        for (const char* extension : {".IFO", ".BUP"})
            for (Change change : changes) {
                change.file = stem + extension;
                both.push_back(change);
            }
        return both;
    };
    const std::vector<Change> staleTitles = inBoth("VIDEO_TS",
                                                   {{"", 2088, "TT_SRPT::TT_SRP#3::VTS_SA", 3, 2, 1, 129, 155},
                                                    {"", 2100, "TT_SRPT::TT_SRP#4::VTS_SA", 4, 3, 1, 186, 212},
                                                    {"", 2112, "TT_SRPT::TT_SRP#5::VTS_SA", 5, 3, 2, 186, 212}});
    std::vector<Change> grown = inBoth("VTS_01_0",
                                       {{"", 12, "VTSI_MAT::VTS_EA", 0, 1, 0, 90, 96},
                                        {"", 28, "VTSI_MAT::VTSI_EA", 0, 1, 0, 8, 11},
                                        {"", 192, "VTSI_MAT::VTSM_VOBS_SA", 0, 1, 0, 9, 12},
                                        {"", 196, "VTSI_MAT::VTSTT_VOBS_SA", 0, 1, 0, 22, 25}});
    for (const Change& change : inBoth("VIDEO_TS",
                                       {{"", 2088, "TT_SRPT::TT_SRP#3::VTS_SA", 3, 2, 1, 129, 135},
                                        {"", 2100, "TT_SRPT::TT_SRP#4::VTS_SA", 4, 3, 1, 186, 192},
                                        {"", 2112, "TT_SRPT::TT_SRP#5::VTS_SA", 5, 3, 2, 186, 192}}))
        grown.push_back(change);
    const std::pair<const char*, std::vector<Change>> cases[] = {
        {"stale", staleTitles}, {"grown", grown}, {"consistent", {}}};

    for (const auto& [sample, expected] : cases) {
        SCOPED_TRACE(sample);
        TempDir dir;
        const fs::path videoTs = copySample(sample, dir.path()) / "VIDEO_TS";
        const CliResult result = runCli({"check", "--json", videoTs.string()});
        ASSERT_EQ(result.exitStatus, expected.empty() ? 0 : 1) << result.err;
        const nlohmann::json document = parseJsonOutput(result.out);
        EXPECT_EQ(document.at("consistent"), expected.empty());
        const nlohmann::json& listed = document.at("changes");
        ASSERT_EQ(listed.size(), expected.size()) << listed.dump(2);
        for (const Change& want : expected) {
            auto same = [&](const nlohmann::json& change) {
                return change.at("file") == want.file && change.at("offset") == want.offset;
            };
            const auto found = std::find_if(listed.begin(), listed.end(), same);
            ASSERT_NE(found, listed.end()) << want.file << " at " << want.offset;
            EXPECT_EQ(found->at("field"), want.field) << want.file << " at " << want.offset;
            EXPECT_EQ(found->at("old"), want.oldValue) << want.field;
            EXPECT_EQ(found->at("new"), want.newValue) << want.field;
            EXPECT_EQ(found->value("title", 0u), want.title) << want.field;
            EXPECT_EQ(found->value("titleSet", 0u), want.titleSet) << want.field;
            EXPECT_EQ(found->value("titleInSet", 0u), want.titleInSet) << want.field;
        }
    }
}

TEST(CliCheck, QuietPrintsNothingLogKeepsTheReportAndNoPrivateLogIsLeft)
{
    TempDir dir, tmp;
    const fs::path set = copySample("stale", dir.path());
    const std::map<std::string, std::string> env{{"TMPDIR", tmp.path().string()}};

    const CliResult quiet = runCli({"check", "--quiet", set.string()}, env);
    EXPECT_EQ(quiet.exitStatus, 1);
    EXPECT_EQ(quiet.out + quiet.err, "");
    // Without a report, the exit status still tells a consistent set.
    const CliResult quietConsistent = runCli({"check", "--quiet", copySample("consistent", dir.path()).string()}, env);
    EXPECT_EQ(quietConsistent.exitStatus, 0);
    EXPECT_EQ(quietConsistent.out + quietConsistent.err, "");
    // ... and a set it cannot check, on its one line.
    fs::create_directory(dir.path() / "damaged");
    const fs::path damaged = copySample("stale", dir.path() / "damaged");
    fs::remove(damaged / "VIDEO_TS" / "VTS_01_0.IFO");
    const CliResult quietDamaged = runCli({"check", "--quiet", damaged.string()}, env);
    EXPECT_EQ(quietDamaged.exitStatus, 2);
    EXPECT_EQ(quietDamaged.out, "");
    EXPECT_NE(quietDamaged.err.find("VTS_01_0.IFO"), std::string::npos) << quietDamaged.err;
    const std::string quietLog = dir.file("quiet-report.txt");
    EXPECT_EQ(runCli({"check", "--quiet", "--log", quietLog, set.string()}, env).exitStatus, 1);
    EXPECT_NE(readFileText(quietLog).find("patch: VIDEO_TS.BUP"), std::string::npos);

    const std::string log = dir.file("report.txt");
    const CliResult logged = runCli({"check", "--log", log, set.string()}, env);
    EXPECT_EQ(logged.exitStatus, 1);
    const std::string report = readFileText(log);
    EXPECT_EQ(report.rfind("BEGIN Ploverdane", 0), 0u) << report;
    EXPECT_NE(report.find("patch: VIDEO_TS.BUP"), std::string::npos) << report;
    EXPECT_NE(report.find("  succeeded."), std::string::npos) << report;

    EXPECT_TRUE(fs::is_empty(tmp.path())) << "the private copy of the report was left behind";
}

// What a folder dropped on the program gives on Windows, and a first look
// anywhere: the folder alone, options after it, is check. A word that names
// nothing stays an unknown command.
TEST(CliCheck, AFolderAloneIsCheck)
{
    TempDir dir;
    const fs::path set = copySample("stale", dir.path());
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"--json"}}) {
        std::vector<std::string> alone{set.string()}, check{"check", set.string()};
        alone.insert(alone.end(), options.begin(), options.end());
        check.insert(check.end(), options.begin(), options.end());
        const CliResult byItself = runCli(alone);
        EXPECT_EQ(byItself.exitStatus, 1) << byItself.err;
        EXPECT_EQ(byItself.out, runCli(check).out);
    }
}

TEST(CliCheck, HelpVersionAndUsageErrorsFollowTheUsualConventions)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* outStart;
        const char* err; // exactly
    } cases[] = {
        {{"--version"}, 0, "ploverdane 1.14\n", ""},
        {{"--help"}, 0, "Checks and fixes", ""},
        {{"help"}, 0, "Checks and fixes", ""},
        {{"fix", "--help"}, 0, "Rewrite the stale addresses", ""},
        {{"help", "fix"}, 0, "Rewrite the stale addresses", ""},
        {{},
         2,
         "",
         "ploverdane: a command is needed: check, fix or help (error 102, CLI_OPTIONS); see ploverdane --help\n"},
        {{"check"}, 2, "", "ploverdane check: DIR is required (error 102, CLI_OPTIONS); see ploverdane check --help\n"},
        {{"--no-such-option"},
         2,
         "",
         "ploverdane: The following argument was not expected: --no-such-option (error 102, CLI_OPTIONS); see "
         "ploverdane --help\n"},
        {{"check", "-x"},
         2,
         "",
         "ploverdane check: The following argument was not expected: -x (error 102, CLI_OPTIONS); see "
         "ploverdane check --help\n"},
        {{"fix", "-x", "--no-such-option", "."},
         2,
         "",
         "ploverdane fix: The following arguments were not expected: -x --no-such-option (error 102, CLI_OPTIONS); "
         "see ploverdane fix --help\n"},
        {{"check", "--no-such-option", "."},
         2,
         "",
         "ploverdane check: The following argument was not expected: --no-such-option (error 102, CLI_OPTIONS); see "
         "ploverdane check --help\n"},
        {{"chek", "."},
         2,
         "",
         "ploverdane: unknown command 'chek' (did you mean 'check'?) (error 102, CLI_OPTIONS); see ploverdane "
         "--help\n"},
        {{"fixx", "."},
         2,
         "",
         "ploverdane: unknown command 'fixx' (did you mean 'fix'?) (error 102, CLI_OPTIONS); see ploverdane --help\n"},
        {{"repair", "."},
         2,
         "",
         "ploverdane: unknown command 'repair': the commands are check, fix and help (error 102, CLI_OPTIONS); see "
         "ploverdane --help\n"},
        {{"help", "repair"},
         2,
         "",
         "ploverdane: COMMAND: repair not in {check,fix} (error 102, CLI_OPTIONS); see ploverdane --help\n"},
        {{"fix", "--log", "", "."},
         2,
         "",
         "ploverdane fix: --log needs a file name, not \"\" (error 102, CLI_OPTIONS); see ploverdane fix --help\n"},
        {{"check", "--log=", "x.log", "."},
         2,
         "",
         "ploverdane check: --log needs a file name, not \"\" (error 102, CLI_OPTIONS); see ploverdane check --help\n"},
    };
    for (const Case& c : cases) {
        const CliResult result = runCli(c.args);
        std::string trace;
        for (const std::string& arg : c.args) trace += arg + ' ';
        SCOPED_TRACE(trace);
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_EQ(result.out.rfind(c.outStart, 0), 0u) << result.out;
        EXPECT_EQ(result.err, c.err);
    }
    EXPECT_NE(runCli({"--help"}).out.find("Exit status"), std::string::npos);
    EXPECT_EQ(runCli({"help"}).out, runCli({"--help"}).out);
}

// What each command's help says of its options: every description in one
// column, the names as typed, DIR as each command takes it.
TEST(CliCheck, HelpDescribesTheOptionsAsTyped)
{
    const std::string fix = runCli({"fix", "--help"}).out, check = runCli({"check", "--help"}).out;
    EXPECT_EQ(fix.find_first_of("{}\x01"), std::string::npos) << fix;
    EXPECT_NE(fix.find("\n  --backup [=DIR]             Keep the replaced files"), std::string::npos) << fix;
    EXPECT_NE(fix.find("\n  --log FILE                  Keep a copy"), std::string::npos) << fix;
    EXPECT_NE(fix.find("DIR ... REQUIRED            The VIDEO_TS folder, or the folder that holds it;\n"),
              std::string::npos)
        << fix;
    for (const std::string* help : {&fix, &check})
        EXPECT_NE(help->find("\n                              several are each judged on their own\n"),
                  std::string::npos)
            << *help;
    EXPECT_NE(check.find("The VIDEO_TS folder, the folder that holds it, or a disc image:"), std::string::npos)
        << check;
    EXPECT_NE(check.find("default: $PLOVERDANE_LOG)"), std::string::npos) << check;
}

namespace {

// A file of the set named where its folder belongs (a file dropped on the
// program, or a path typed one name too far) is named as such, with the
// folder to give instead; never taken for a disc image.
TEST(CliCheck, AFileOfTheSetNamesItsFolder)
{
    TempDir dir;
    const fs::path set = copySample("stale", dir.path()) / "VIDEO_TS";
    for (const char* command : {"check", "fix"}) {
        for (const char* name : {"VIDEO_TS.IFO", "VTS_01_1.VOB", "VTS_02_0.BUP"}) {
            SCOPED_TRACE(std::string(command) + " " + name);
            const CliResult result = runCli({command, (set / name).string()});
            EXPECT_EQ(result.exitStatus, 2);
            EXPECT_EQ(result.err,
                      "ploverdane " + std::string(command) + ": " + name +
                          " is a file of a DVD-Video set, not a folder: name the folder that holds it, "
                          "ploverdane " +
                          command + " \"" + set.string() + "\" (error 102, CLI_OPTIONS); see ploverdane " + command +
                          " --help\n");
        }
    }
}

// Names with control characters, a backslash, a C1 control and a byte that
// is not UTF-8, as the terminal must see them; valid UTF-8 stays as it is.
const std::string HOSTILE_NAME = "set\x1b]0;owned\x07\n\t\\x\x7f\xc2\x9b\xff\xc3\xa9";
const std::string HOSTILE_NAME_SHOWN = "set\\x1B]0;owned\\x07\\x0A\\x09\\\\x\\x7F\\xC2\\x9B\\xFF\xc3\xa9";

bool hasRawControl(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
    }
    return false;
}

// Moves VIDEO_TS.IFO's title search pointer table into its last sector and
// makes it list more titles than the sector holds, each a valid entry: the
// table's own end stays inside the file, so the library reads on past the
// file's end and fails with the host's full name of the IFO.
void makeTitleTableRunPastTheFileEnd(const fs::path& vmgIfo)
{
    Bytes ifo = readFileBytes(vmgIfo);
    constexpr uint64_t SECTOR = 2048, HEADER = 8, ENTRY = 12;
    const uint64_t table = peek32(ifo, 196) * SECTOR;
    const std::string lastEntry = peekBytes(ifo, table + HEADER + (peek16(ifo, table) - 1) * ENTRY, ENTRY);
    const uint64_t lastSector = ifo.size() / SECTOR - 1;
    const uint64_t fitting = (SECTOR - HEADER) / ENTRY;
    poke32(ifo, 196, static_cast<uint32_t>(lastSector));
    poke32(ifo, 220, 0); // the VOBU address map lived there
    poke16(ifo, lastSector * SECTOR, static_cast<uint16_t>(fitting + 1));
    poke16(ifo, lastSector * SECTOR + 2, 0);
    poke32(ifo, lastSector * SECTOR + 4, SECTOR - 1);
    for (uint64_t i = 0; i < fitting; ++i) pokeBytes(ifo, lastSector * SECTOR + HEADER + i * ENTRY, lastEntry);
    writeFileBytes(vmgIfo, ifo);
}

} // namespace

TEST(CliCheck, ControlCharactersInNamesArePrintedEscaped)
{
    TempDir dir;
    const fs::path hostile = dir.path() / HOSTILE_NAME;
    const std::string shown = (dir.path() / HOSTILE_NAME_SHOWN).string();

    const CliResult missing = runCli({"check", hostile.string()});
    EXPECT_EQ(missing.exitStatus, 2);
    EXPECT_EQ(missing.err, "ploverdane check: " + shown + ": no such folder (error 100, CLI_HOST_FAILURE)\n");

    fs::create_directory(hostile);
    fs::copy(fs::path(PLOVERDANE_SAMPLES_DIR) / "stale" / "VIDEO_TS", hostile / "VIDEO_TS");
    const CliResult stale = runCli({"check", hostile.string()});
    EXPECT_EQ(stale.exitStatus, 1) << stale.err;
    EXPECT_NE(stale.out.find("\nChecked " + shown + "/VIDEO_TS\n"), std::string::npos) << stale.out;
    EXPECT_FALSE(hasRawControl(stale.out));

    // The library's status record carries the host's full name of a file it
    // could not read.
    makeTitleTableRunPastTheFileEnd(hostile / "VIDEO_TS" / "VIDEO_TS.IFO");
    const auto before = folderState(hostile / "VIDEO_TS");
    const CliResult broken = runCli({"fix", hostile.string()});
    EXPECT_EQ(broken.exitStatus, 2);
    EXPECT_EQ(broken.err,
              "ploverdane fix: file system error (error -17, ERR_FILE_SYSTEM); file " + shown +
                  "/VIDEO_TS/VIDEO_TS.IFO; in the Video Manager\n");
    EXPECT_EQ(folderState(hostile / "VIDEO_TS"), before);
}

// The status record keeps 260 bytes of a name; the library is given the
// set's files by a short name through the folder held, so even a path
// longer than that shows whole.
TEST(CliCheck, ANameLongerThanTheStatusRecordKeepsShowsWhole)
{
    TempDir dir;
    const fs::path deep = dir.path() / std::string(200, 'a') / std::string(100, 'b');
    fs::create_directories(deep);
    fs::copy(fs::path(PLOVERDANE_SAMPLES_DIR) / "stale" / "VIDEO_TS", deep / "VIDEO_TS");
    const fs::path ifo = deep / "VIDEO_TS" / "VIDEO_TS.IFO";
    makeTitleTableRunPastTheFileEnd(ifo);

    const CliResult result = runCli({"check", deep.string()});
    EXPECT_EQ(result.exitStatus, 2);
    ASSERT_GT(ifo.string().size(), 260u);
    EXPECT_EQ(result.err,
              "ploverdane check: file system error (error -17, ERR_FILE_SYSTEM); file " + ifo.string() +
                  "; in the Video Manager\n");

    // The copy of the report names the file as shown too, on the one line
    // that names it in full.
    const fs::path log = dir.path() / "run.log";
    EXPECT_EQ(runCli({"check", "--log", log.string(), deep.string()}).exitStatus, 2);
    EXPECT_NE(readFileText(log).find("\n  filename: " + ifo.string() + "\n"), std::string::npos) << readFileText(log);
}

// A BUP whose VTS_EA fell behind while its IFO is right: check lists that one
// change, fix rewrites only the BUP, and the set is consistent afterwards.
TEST(CliCheck, ABupThatFellBehindItsIfoIsAChangeThatFixMakesAgree)
{
    TempDir dir;
    const fs::path videoTs = copySample("consistent", dir.path()) / "VIDEO_TS";
    poke32(videoTs / "VTS_02_0.BUP", 12, 60);
    const std::string ifoBefore = readFileText(videoTs / "VTS_02_0.IFO");

    const CliResult check = runCli({"check", "--json", videoTs.string()});
    ASSERT_EQ(check.exitStatus, 1) << check.out << check.err;
    const nlohmann::json changes = parseJsonOutput(check.out)["changes"];
    ASSERT_EQ(changes.size(), 1u) << check.out;
    EXPECT_EQ(changes[0]["file"], "VTS_02_0.BUP");
    EXPECT_EQ(changes[0]["field"], "VTSI_MAT::VTS_EA");
    EXPECT_EQ(changes[0]["old"], 60);
    EXPECT_EQ(changes[0]["new"], 56);

    const CliResult fix = runCli({"fix", videoTs.string()});
    ASSERT_EQ(fix.exitStatus, 0) << fix.err;
    EXPECT_EQ(peek32(videoTs / "VTS_02_0.BUP", 12), 56u);
    EXPECT_EQ(readFileText(videoTs / "VTS_02_0.IFO"), ifoBefore);
    EXPECT_TRUE(matchesLayout(builtSetOf(videoTs), sampleLayout("consistent")));
    EXPECT_EQ(runCli({"check", videoTs.string()}).exitStatus, 0);
}

// The library names the BUP of a pair that differ in size; the line names
// both, with their sizes, since either may be the one that changed.
TEST(CliCheck, AnIfoAndBupOfDifferentSizesAreBothNamedWithTheirSizes)
{
    const std::pair<const char*, const char*> grown[] = {
        {"VTS_01_0.IFO", "VTS_01_0.IFO is 20\u202f480 bytes (10 sectors), VTS_01_0.BUP 18\u202f432 bytes (9 sectors)"},
        {"VTS_01_0.BUP", "VTS_01_0.IFO is 18\u202f432 bytes (9 sectors), VTS_01_0.BUP 20\u202f480 bytes (10 sectors)"},
    };
    for (const auto& [file, sizes] : grown) {
        SCOPED_TRACE(file);
        TempDir dir;
        const fs::path videoTs = copySample("stale", dir.path()) / "VIDEO_TS";
        fs::resize_file(videoTs / file, fs::file_size(videoTs / file) + 2048);

        const CliResult check = runCli({"check", videoTs.string()});
        EXPECT_EQ(check.exitStatus, 2);
        EXPECT_EQ(check.err,
                  "ploverdane check: the BUP file differs in size from its IFO (error -27, "
                  "ERR_BUP_SIZE_MISMATCH); file VTS_01_0.BUP; in title set 1; " +
                      std::string(sizes) + "\n");
        const CliResult json = runCli({"check", "--json", videoTs.string()});
        EXPECT_EQ(parseJsonOutput(json.out)["error"]["message"],
                  "the BUP file differs in size from its IFO; " + std::string(sizes));
    }
}

// The verdicts and --pack on both commands: check exits 0 for a set that is
// consistent or plays as it is (1 with --pack for the second), and a check
// that exits 0 means that fix with the same options changes nothing.
TEST(CliCheck, PackOnBothCommandsTurnsUnusedSectorsIntoANeededFix)
{
    struct Case {
        const char* sample;
        bool pack;
        int checkStatus;
        bool fixChanges;
    } cases[] = {
        {"consistent", false, 0, false}, {"consistent", true, 0, false}, {"no-vmg-menu", false, 0, false},
        {"no-vmg-menu", true, 1, true},  {"shrunk", false, 0, false},    {"shrunk", true, 1, true},
        {"stale", false, 1, true},       {"stale", true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sample) + (c.pack ? " --pack" : ""));
        TempDir dir;
        const fs::path videoTs = copySample(c.sample, dir.path()) / "VIDEO_TS";
        const auto before = folderState(videoTs);
        auto args = [&](const char* command, const char* extra) {
            std::vector<std::string> list{command};
            if (c.pack) list.push_back("--pack");
            if (*extra) list.push_back(extra);
            list.push_back(videoTs.string());
            return list;
        };
        for (const char* extra : {"", "--quiet", "--json"})
            EXPECT_EQ(runCli(args("check", extra)).exitStatus, c.checkStatus) << extra;
        EXPECT_EQ(folderState(videoTs), before);

        const CliResult fix = runCli(args("fix", ""));
        EXPECT_EQ(fix.exitStatus, 0) << fix.err;
        EXPECT_EQ(folderState(videoTs) != before, c.fixChanges);
        EXPECT_EQ(c.checkStatus == 0, !c.fixChanges);
        // Afterwards the set is as --pack or not asks: a check with the same options exits 0.
        EXPECT_EQ(runCli(args("check", "")).exitStatus, 0);
    }
}

// A file the library refuses for its size gets the size the command finds.
TEST(CliCheck, AFileOfABadSizeIsNamedWithTheSizeFound)
{
    TempDir dir;
    const fs::path videoTs = copySample("stale", dir.path()) / "VIDEO_TS";
    fs::resize_file(videoTs / "VTS_01_0.IFO", 1000);
    const CliResult check = runCli({"check", videoTs.string()});
    EXPECT_EQ(check.exitStatus, 2);
    EXPECT_EQ(check.err,
              "ploverdane check: file size is 0, not whole sectors, or above 1 GiB - 2048 (error -19, "
              "ERR_BAD_FILE_SIZE); file VTS_01_0.IFO; in title set 1; VTS_01_0.IFO is 1000 bytes, not a "
              "whole number of 2048-byte sectors\n");
}

// Backups that earlier versions left inside VIDEO_TS would go onto the disc
// with an image of the disc's folder: check says so, and judges the set as
// it would without them.
TEST(CliCheck, OldBackupsInsideTheFolderAreNamedToBeMovedOut)
{
    TempDir dir;
    const fs::path videoTs = copySample("consistent", dir.path()) / "VIDEO_TS";
    fs::copy_file(videoTs / "VIDEO_TS.IFO", videoTs / "VIDEO_TS.IFO.bak");
    fs::copy_file(videoTs / "VTS_01_0.BUP", videoTs / "vts_01_0.bup.BAK");
    const CliResult check = runCli({"check", "--quiet", videoTs.string()});
    EXPECT_EQ(check.exitStatus, 0);
    EXPECT_EQ(check.err,
              "ploverdane check: VIDEO_TS.IFO.bak would be burned onto the disc: move it out\n"
              "ploverdane check: vts_01_0.bup.BAK would be burned onto the disc: move it out\n");
}

// What an interrupted fix left: check names each recovery name its commit
// record bears out and exits 1, since the next fix finishes the job, which
// leaves nothing of it; one the record does not bear out is refused.
TEST(CliCheck, AnInterruptedFixIsReportedAndAnUnrecordedLeftoverRefused)
{
    TempDir dir;
    const fs::path videoTs = copySample("stale", dir.path()) / "VIDEO_TS";
    const CliResult killed = runCli({"fix", videoTs.string()}, withFaults("link:1:SIGKILL"));
    ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
    std::string left;
    std::set<std::string> copies; // the killed run's patched copies
    for (const auto& entry : fs::directory_iterator(videoTs)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".ploverdane-old.", 0) == 0) left = name;
        else if (name.rfind(".ploverdane-", 0) == 0 && name != ".ploverdane-commit") copies.insert(name);
    }
    ASSERT_EQ(copies.size(), 2u);
    ASSERT_FALSE(left.empty()) << "the killed fix gave no file an extra name";
    const std::string file = left.substr(std::string(".ploverdane-old.").size());
    for (const char* option : {"--quiet", "--json"}) {
        SCOPED_TRACE(option);
        const CliResult check = runCli({"check", option, videoTs.string()});
        EXPECT_EQ(check.exitStatus, 1);
        const std::string interrupted = "ploverdane check: a fix was interrupted: run fix again to finish it (it left ";
        EXPECT_EQ(check.err,
                  interrupted + file + "'s old content in " + left + ")\n" + interrupted + "its copies " +
                      *copies.begin() + ", " + *copies.rbegin() + ")\n");
        if (std::string(option) == "--json") {
            EXPECT_EQ(parseJsonOutput(check.out)["verdict"], "needs-fix");
        }
    }
    const CliResult fix = runCli({"fix", videoTs.string()});
    EXPECT_EQ(fix.exitStatus, 0) << fix.err;
    EXPECT_FALSE(fs::exists(videoTs / left));
    const CliResult again = runCli({"check", videoTs.string()});
    EXPECT_EQ(again.exitStatus, 0);
    EXPECT_EQ(again.err, "");

    fs::copy_file(videoTs / "VTS_01_0.IFO", videoTs / ".ploverdane-old.VTS_01_0.IFO");
    const CliResult unrecorded = runCli({"check", videoTs.string()});
    EXPECT_EQ(unrecorded.exitStatus, 2);
    EXPECT_NE(unrecorded.err.find(".ploverdane-old.VTS_01_0.IFO was not made by an interrupted fix: move it out of "
                                  "the folder"),
              std::string::npos)
        << unrecorded.err;
}
