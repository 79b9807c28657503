// What `ploverdane check` and `fix` tell a reader and a program: the screen
// and the JSON document compared whole with expected files, the changes
// compared with the independent layout, and each diagnosis on builder sets
// and on the shipped samples.
#include <algorithm>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "cli/cli_json.h"
#include "cli/cli_runner.h"
#include "cli/layout_changes.h"
#include "support/byte_access.h"
#include "support/set_builder.h"
#include "support/temp_dir.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const fs::path EXPECTED_DIR = fs::path(PLOVERDANE_TEST_DATA_DIR) / "expected" / "cli";
// Set to write the expected files anew (each test that writes one fails, to be reviewed).
constexpr const char* WRITE_EXPECTED = "PLOVERDANE_WRITE_EXPECTED";

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Exit status, standard output and standard error, with the folder made neutral.
std::string transcript(const CliResult& result, const fs::path& dir)
{
    const std::string text = "exit status " + std::to_string(result.exitStatus) + "\n--- stdout\n" + result.out +
        "--- stderr\n" + result.err;
    return replaceAll(text, dir.string(), "<DIR>");
}

void expectMatchesFile(const std::string& text, const std::string& name)
{
    const fs::path file = EXPECTED_DIR / name;
    if (std::getenv(WRITE_EXPECTED) != nullptr) {
        std::ofstream(file, std::ios::binary) << text;
        ADD_FAILURE() << "wrote " << file << "; review it";
        return;
    }
    EXPECT_EQ(text, readFileText(file)) << "differs from " << file;
}

using Damage = std::function<void(const fs::path& videoTs)>;

void noDamage(const fs::path&) {}
void removeFirstTitleVob(const fs::path& videoTs) { fs::remove(videoTs / "VTS_01_1.VOB"); }
// Title set 2's first title VOB: its title set number and VOB number differ.
void removeSecondTitleSetsVob(const fs::path& videoTs) { fs::remove(videoTs / "VTS_02_1.VOB"); }

// Byte offsets of the VTS_SA of title i in VIDEO_TS.IFO of the samples (TT_SRPT in sector 1).
uint64_t titleStartOffset(unsigned title) { return 2048 + 8 + 12 * (title - 1) + 8; }

void pokeBoth(const fs::path& videoTs, const char* stem, uint64_t offset, uint32_t value)
{
    poke32(videoTs / (std::string(stem) + ".IFO"), offset, value);
    poke32(videoTs / (std::string(stem) + ".BUP"), offset, value);
}

// The consistent sample with title sets 2 and 3 recorded 10 sectors later.
void gapBeforeTitleSet2(const fs::path& videoTs)
{
    pokeBoth(videoTs, "VIDEO_TS", titleStartOffset(3), 139);
    pokeBoth(videoTs, "VIDEO_TS", titleStartOffset(4), 196);
    pokeBoth(videoTs, "VIDEO_TS", titleStartOffset(5), 196);
}

// The consistent sample without its VMG menu: 14 sectors of VMG, VMG_EA
// still 37.
void vmgWithoutMenu(const fs::path& videoTs)
{
    fs::remove(videoTs / "VIDEO_TS.VOB");
    pokeBoth(videoTs, "VIDEO_TS", 192, 0);
}

// What dvdauthor writes for a VMG under 32 sectors: VMG_EA 31, title set 1
// at sector 32, the rest after it.
void dvdauthorGap(const fs::path& videoTs)
{
    vmgWithoutMenu(videoTs);
    pokeBoth(videoTs, "VIDEO_TS", 12, 31);
    const uint32_t starts[] = {32, 32, 123, 180, 180};
    for (unsigned title = 1; title <= 5; ++title)
        pokeBoth(videoTs, "VIDEO_TS", titleStartOffset(title), starts[title - 1]);
}

} // namespace

TEST(CliReport, ScreenAndJsonOfTheSamplesMatchTheExpectedFiles)
{
    struct Case {
        const char* name;
        const char* sample;
        Damage damage;
        const char* command;
        int status;
    } cases[] = {
        {"check_consistent", "consistent", noDamage, "check", 0},
        {"check_stale", "stale", noDamage, "check", 1},
        {"check_grown", "grown", noDamage, "check", 1},
        {"check_shrunk", "shrunk", noDamage, "check", 0},
        {"check_no_vmg_menu", "no-vmg-menu", noDamage, "check", 0},
        {"check_pack_no_vmg_menu", "no-vmg-menu", noDamage, "check --pack", 1},
        {"check_refused", "stale", removeFirstTitleVob, "check", 2},
        {"fix_consistent", "consistent", noDamage, "fix", 0},
        {"fix_stale", "stale", noDamage, "fix", 0},
        {"fix_shrunk", "shrunk", noDamage, "fix", 0},
        {"fix_pack_shrunk", "shrunk", noDamage, "fix --pack", 0},
    };
    for (const Case& c : cases) {
        for (bool asJson : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (asJson ? " --json" : ""));
            TempDir dir;
            const fs::path videoTs = copySample(c.sample, dir.path()) / "VIDEO_TS";
            c.damage(videoTs);
            const std::string command = c.command;
            std::vector<std::string> args{command.substr(0, command.find(' ')), videoTs.string()};
            if (command.find(" --pack") != std::string::npos) args.insert(args.begin() + 1, "--pack");
            if (asJson) args.insert(args.begin() + 1, "--json");

            const CliResult result = runCli(args);
            EXPECT_EQ(result.exitStatus, c.status) << result.err;
            expectMatchesFile(transcript(result, dir.path()), std::string(c.name) + (asJson ? ".json" : ".txt"));
            if (asJson) parseJsonOutput(result.out);
        }
    }
}

// The document of a fix lists what the hand-worked layout asks for and the
// files it replaced; a check afterwards finds the set consistent.
TEST(CliReport, JsonOfFixListsTheChangesTheLayoutAsksAndTheFilesItReplaced)
{
    for (const char* sample : {"stale", "grown"}) {
        SCOPED_TRACE(sample);
        TempDir dir;
        const fs::path videoTs = copySample(sample, dir.path()) / "VIDEO_TS";
        std::vector<LayoutChange> expected = changesTheLayoutAsks(builtSetOf(videoTs), sampleLayout(sample));
        std::vector<std::string> expectedFiles;
        for (const LayoutChange& change : expected) expectedFiles.push_back(change.file);

        const CliResult fix = runCli({"fix", "--json", videoTs.string()});
        ASSERT_EQ(fix.exitStatus, 0) << fix.err;
        const json document = parseJsonOutput(fix.out);
        std::vector<LayoutChange> listed = changesInJson(document);
        std::sort(expected.begin(), expected.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, expected);

        std::vector<std::string> replaced = document.at("replaced").get<std::vector<std::string>>();
        std::sort(replaced.begin(), replaced.end());
        std::sort(expectedFiles.begin(), expectedFiles.end());
        expectedFiles.erase(std::unique(expectedFiles.begin(), expectedFiles.end()), expectedFiles.end());
        EXPECT_EQ(replaced, expectedFiles);

        const json after = parseJsonOutput(runCli({"check", "--json", videoTs.string()}).out);
        EXPECT_EQ(after.at("consistent"), true);
        EXPECT_TRUE(after.at("changes").empty());
    }
}

namespace {

// A small set whose stored fields are all consistent: VMG of 3 + 5 + 3
// sectors, then two title sets of 3 + 4 + 3 and 3 + 6 + 3 sectors.
SetPlan smallSet()
{
    SetPlan plan;
    plan.vmg.menuVob = 5;
    plan.titleSets = {titleSet({4}), titleSet({6})};
    return plan;
}

SetPlan overlappingPlan()
{
    SetPlan plan = smallSet();
    plan.titles = std::vector<Title>{{1, 1, std::nullopt}, {2, 1, 18u}}; // title set 1 ends at 20
    return plan;
}

SetPlan gapPlan()
{
    SetPlan plan = smallSet();
    plan.titles = std::vector<Title>{{1, 1, std::nullopt}, {2, 1, 25u}}; // 4 sectors after 20
    return plan;
}

SetPlan grownIfoPlan()
{
    SetPlan plan = smallSet();
    plan.titleSets[0].ifoSectors = 6;
    plan.titleSets[0].fields.vtsiEa = 2; // records 3 sectors
    return plan;
}

SetPlan vmgWithoutMenuPlan()
{
    SetPlan plan = smallSet();
    plan.vmg.menuVob.reset();
    return plan;
}

SetPlan misplacedTitleVobsPlan()
{
    SetPlan plan = smallSet();
    plan.titleSets[0].fields.vtsttVobsSa = 5; // they follow the 3-sector IFO
    return plan;
}

SetPlan titleWithoutPlacePlan()
{
    SetPlan plan = smallSet();
    plan.titles = std::vector<Title>{{1, 1, std::nullopt}};
    return plan;
}

// Two titles of title set 2 that disagree; the last one's start counts as recorded.
SetPlan titlesThatDisagreePlan()
{
    SetPlan plan = smallSet();
    plan.titles = std::vector<Title>{{1, 1, std::nullopt}, {2, 1, 23u}, {2, 2, 25u}};
    return plan;
}

SetPlan dvdauthorPlan()
{
    SetPlan plan = smallSet(); // the VMG ends at sector 10
    plan.vmg.fields.vmgEa = 31;
    plan.titles = std::vector<Title>{{1, 1, 32u}, {2, 1, 42u}};
    return plan;
}

using SetMaker = std::function<fs::path(const fs::path& dir)>;

SetMaker fromPlan(SetPlan (*plan)())
{
    return [plan](const fs::path& dir) { return build(plan(), dir / "VIDEO_TS").dir; };
}

SetMaker fromSample(const char* sample, Damage damage)
{
    return [sample, damage](const fs::path& dir) {
        const fs::path videoTs = copySample(sample, dir) / "VIDEO_TS";
        damage(videoTs);
        return videoTs;
    };
}

const json* diagnosisOfKind(const json& domain, const std::string& kind)
{
    for (const json& diagnosis : domain.at("diagnoses"))
        if (diagnosis.at("kind") == kind) return &diagnosis;
    return nullptr;
}

} // namespace

// Each diagnosis where it belongs, with its size, on the screen and in the
// document; every case also lists the changes its hand-worked layout asks.
TEST(CliReport, EachDiagnosisOnBuilderSetsAndOnTheSamples)
{
    // smallSet: VMG 3 + 5 + 3; title set 1 at 11, 3 + 4 + 3; title set 2 at 21, 3 + 6 + 3.
    const ExpectedLayout SMALL = handWorkedLayout({10, 2, 3}, {{11, 9, 2, 0, 3}, {21, 11, 2, 0, 3}});
    // Its title set 1 with a 6-sector IFO and BUP: 6 + 4 + 6, title set 2 at 27.
    const ExpectedLayout GROWN_IFO = handWorkedLayout({10, 2, 3}, {{11, 15, 5, 0, 6}, {27, 11, 2, 0, 3}});
    // Its VMG without the menu: 3 + 3, title sets at 6 and 16.
    const ExpectedLayout NO_VMG_MENU = handWorkedLayout({5, 2, 0}, {{6, 9, 2, 0, 3}, {16, 11, 2, 0, 3}});
    // The consistent sample without VIDEO_TS.VOB: VMG 7 + 7, title sets at 14, 105 and 162.
    const ExpectedLayout SAMPLE_WITHOUT_VMG_MENU =
        handWorkedLayout({13, 6, 0}, {{14, 90, 8, 9, 22}, {105, 56, 5, 0, 6}, {162, 59, 8, 9, 22}});

    struct Case {
        const char* name;
        SetMaker make;
        unsigned titleSet;
        const char* kind; // null: no diagnosis expected, only the phrase
        uint64_t sectors; // or, for misplaced files, where they begin
        const char* verdict;
        const char* phrase;
        ExpectedLayout layout; // by hand
    } cases[] = {
        {"overlap, builder", fromPlan(overlappingPlan), 2, "overlap", 3, "needs-fix",
         "Title set 2: sectors 18 to 29 (12 sectors, 24.0 KiB); a fix puts it at sectors 21 to 32\n"
         "    VTS_02_0.IFO 3 sectors, no menu, VTS_02_1.VOB 6 sectors, VTS_02_0.BUP 3 sectors\n"
         "    recorded at sector 18, but title set 1 now ends at sector 20 — they overlap by 3 sectors (title set 1 "
         "grew by 3 sectors); title 2 points at the old place\n",
         SMALL},
        {"overlap, sample", fromSample("stale", noDamage), 2, "overlap", 26, "needs-fix",
         "recorded at sector 129, but title set 1 now ends at sector 154 — they overlap by 26 sectors (title set 1 "
         "grew by 26 sectors); title 3 points at the old place\n",
         sampleLayout("stale")},
        {"gap, builder", fromPlan(gapPlan), 2, "gap", 4, "plays",
         "    gap of 4 sectors before title set 2 (title set 1 now ends at sector 20); title 2 points at the old "
         "place\n",
         SMALL},
        {"gap, sample", fromSample("consistent", gapBeforeTitleSet2), 2, "gap", 10, "plays",
         "gap of 10 sectors before title set 2 (title set 1 now ends at sector 128); title 3 points at the old place",
         sampleLayout("consistent")},
        {"grown IFO, builder", fromPlan(grownIfoPlan), 1, "fileSize", 6, "needs-fix",
         "    VTS_01_0.IFO and VTS_01_0.BUP are 6 sectors each, the IFO records 3\n", GROWN_IFO},
        {"grown IFO, sample", fromSample("grown", noDamage), 1, "fileSize", 12, "needs-fix",
         "  Title set 1: sectors 38 to 128 (91 sectors as recorded; its files take 97 sectors, 194.0 KiB); a fix "
         "puts it at sectors 38 to 134\n"
         "    VTS_01_0.IFO 12 sectors, VTS_01_0.VOB 13 sectors, VTS_01_1.VOB 60 sectors, VTS_01_0.BUP 12 sectors\n"
         "    VTS_01_0.IFO and VTS_01_0.BUP are 12 sectors each, the IFO records 9\n",
         sampleLayout("grown")},
        {"VMG without menu, builder", fromPlan(vmgWithoutMenuPlan), 0, nullptr, 0, "consistent",
         "  Video Manager: sectors 0 to 5 (6 sectors, 12.0 KiB)\n  Title set 1", NO_VMG_MENU},
        {"VMG without menu, sample", fromSample("consistent", vmgWithoutMenu), 1, "gap", 24, "plays",
         "  Video Manager: sectors 0 to 37 (38 sectors as recorded; its files take 14 sectors, 28.0 KiB); `fix "
         "--pack` puts it at sectors 0 to 13\n"
         "    VIDEO_TS.IFO 7 sectors, no menu, VIDEO_TS.BUP 7 sectors\n",
         SAMPLE_WITHOUT_VMG_MENU},
        {"title VOB files misplaced, builder", fromPlan(misplacedTitleVobsPlan), 1, "filesMisplaced", 3, "needs-fix",
         "    its IFO places the title VOB files at sector 5 of the title set, but they begin at sector 3\n", SMALL},
        // Nothing records its place, so nothing needs to change.
        {"no title, builder", fromPlan(titleWithoutPlacePlan), 2, "noTitle", 0, "consistent",
         "  Title set 2: no place recorded; its files take 12 sectors, 24.0 KiB\n", SMALL},
        {"titles that disagree, builder", fromPlan(titlesThatDisagreePlan), 2, "titlesElsewhere", 0, "needs-fix",
         "; title 2 points at sector 23; title 3 points at the old place\n", SMALL},
        {"dvdauthor's gap, builder", fromPlan(dvdauthorPlan), 1, "dvdauthorGap", 21, "plays",
         "    gap of 21 sectors before title set 1, as dvdauthor leaves one: it never starts title set 1 before "
         "sector 32; title 1 points at the old place",
         SMALL},
        {"dvdauthor's gap, sample", fromSample("consistent", dvdauthorGap), 1, "dvdauthorGap", 18, "plays",
         "    gap of 18 sectors before title set 1, as dvdauthor leaves one: it never starts title set 1 before "
         "sector 32; titles 1 and 2 point at the old place\n",
         SAMPLE_WITHOUT_VMG_MENU},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path videoTs = c.make(dir.path());
        std::vector<LayoutChange> expected = changesTheLayoutAsks(builtSetOf(videoTs), c.layout);

        const CliResult screen = runCli({"check", videoTs.string()});
        EXPECT_EQ(screen.exitStatus, std::string(c.verdict) == "needs-fix" ? 1 : 0) << screen.err;
        EXPECT_EQ(expected.empty(), std::string(c.verdict) == "consistent");
        EXPECT_NE(screen.out.find(c.phrase), std::string::npos) << screen.out;
        EXPECT_EQ(screen.out.find("{unknown}"), std::string::npos) << screen.out;

        const json document = parseJsonOutput(runCli({"check", "--json", videoTs.string()}).out);
        EXPECT_EQ(document.at("verdict"), c.verdict);
        std::vector<LayoutChange> listed = changesInJson(document);
        std::sort(expected.begin(), expected.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, expected);
        const json& domain = domainInJson(document, c.titleSet);
        if (c.kind == nullptr) {
            EXPECT_TRUE(domain.at("diagnoses").empty()) << domain.dump(2);
            continue;
        }
        const json* diagnosis = diagnosisOfKind(domain, c.kind);
        ASSERT_NE(diagnosis, nullptr) << domain.dump(2);
        // A diagnosis with a size gives it as "start" or "sectors"; one without names none.
        const char* measure = diagnosis->contains("start") ? "start" : "sectors";
        if (c.sectors != 0) {
            EXPECT_EQ(diagnosis->value(measure, json()), c.sectors) << diagnosis->dump();
        } else {
            EXPECT_FALSE(diagnosis->contains("start") || diagnosis->contains("sectors")) << diagnosis->dump();
        }
    }
}

// An address nothing records is null in the document, never a number: title
// set 2 has no title, so no recorded start, though a computed one.
TEST(CliReport, JsonWritesNullForAnAddressThatIsNotRecorded)
{
    TempDir dir;
    const fs::path videoTs = build(titleWithoutPlacePlan(), dir.path() / "VIDEO_TS").dir;
    const json document = parseJsonOutput(runCli({"check", "--json", videoTs.string()}).out);
    const json& titleSet = domainInJson(document, 2);
    EXPECT_EQ(titleSet.at("present"), true);
    const json& recorded = titleSet.at("recorded");
    EXPECT_TRUE(recorded.at("start").is_null()) << recorded.dump();
    EXPECT_TRUE(recorded.at("end").is_null()) << recorded.dump();
    EXPECT_TRUE(recorded.at("fields").at("VTS_SA").is_null()) << recorded.dump();
    EXPECT_EQ(recorded.at("sectors"), 12);
    EXPECT_EQ(titleSet.at("computed").at("start"), 21);
    EXPECT_EQ(titleSet.at("computed").at("end"), 32);
}

// Without a menu the Video Manager's files are listed as they are: no menu
// VOB, the BUP right after the IFO, its stored menu start 0.
TEST(CliReport, JsonOfAVmgWithoutMenuListsItsFilesAsTheyAre)
{
    TempDir dir;
    const fs::path videoTs = build(vmgWithoutMenuPlan(), dir.path() / "VIDEO_TS").dir;
    const json document = parseJsonOutput(runCli({"check", "--json", videoTs.string()}).out);
    const json& vmg = domainInJson(document, 0);
    ASSERT_EQ(vmg.at("files").size(), 2u) << vmg.dump(2);
    EXPECT_EQ(vmg.at("files")[0].at("name"), "VIDEO_TS.IFO");
    EXPECT_EQ(vmg.at("files")[1].at("name"), "VIDEO_TS.BUP");
    EXPECT_EQ(vmg.at("files")[1].at("sectors"), 3);
    EXPECT_EQ(vmg.at("recorded").at("fields").at("VMGM_VOBS_SA"), 0);
    EXPECT_EQ(document.at("consistent"), true);
}

// A gigabyte title set: its numbers grouped with a narrow space, its size in
// GiB, and no number wrapped around 32 bits.
TEST(CliReport, LargeNumbersAreGroupedAndNeverWrapped)
{
    TempDir dir;
    const fs::path videoTs = build(workedExample(), dir.path() / "VIDEO_TS").dir;
    const CliResult result = runCli({"check", videoTs.string()});
    // Its title VOB files lie 2 sectors after the IFO of a title set without a
    // menu, where image makers put them right after it.
    ASSERT_EQ(result.exitStatus, 1) << result.err;
    const std::string thin = "\u202F";
    EXPECT_NE(result.out.find("VTS_01_1.VOB 524" + thin + "287 sectors"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("its files take 525" + thin + "327 sectors, 1.0 GiB"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("title set 1 ends at sector 525" + thin + "330 → 525" + thin + "326 of the title set"),
              std::string::npos)
        << result.out;
    for (const char* wrapped : {"4294", "4\u202F294", "4.294", "{gap}"})
        EXPECT_EQ(result.out.find(wrapped), std::string::npos) << wrapped << " in\n" << result.out;
}

TEST(CliReport, JsonKeepsTheExitStatusesAndStandardOutputToItself)
{
    struct Case {
        const char* name;
        const char* sample;
        Damage damage;
        std::vector<std::string> options;
        int status;
        const char* errorName; // null: a run that succeeded
        int code;
        const char* source;
        Environment env;
        // The file the library names, when not 0.
        int titleSet = 0;
        int vobFile = 0;
    } cases[] = {
        {"check, consistent", "consistent", noDamage, {"check", "--json"}, 0, nullptr, 0, nullptr, {}},
        {"check, stale", "stale", noDamage, {"check", "--json"}, 1, nullptr, 0, nullptr, {}},
        {"check --quiet, stale", "stale", noDamage, {"check", "--json", "--quiet"}, 1, nullptr, 0, nullptr, {}},
        {"check, refused",
         "stale",
         removeFirstTitleVob,
         {"check", "--json"},
         2,
         "ERR_FILE_MISSING",
         -21,
         "library",
         {},
         1,
         1},
        {"check, refused in title set 2",
         "stale",
         removeSecondTitleSetsVob,
         {"check", "--json"},
         2,
         "ERR_FILE_MISSING",
         -21,
         "library",
         {},
         2,
         1},
        {"fix, refused", "stale", removeFirstTitleVob, {"fix", "--json"}, 2, "ERR_FILE_MISSING", -21, "library", {}},
        // The library's report, grown past 64 MiB as the library closes it, is not read.
        {"fix, report too large",
         "stale",
         noDamage,
         {"fix", "--json"},
         2,
         "CLI_HOST_FAILURE",
         100,
         "ploverdane",
         [] {
             Environment env = withFaults("");
             env["PLOVERDANE_FAULTS_GROW_REPORT"] = std::to_string((64u << 20) + 1);
             return env;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path videoTs = copySample(c.sample, dir.path()) / "VIDEO_TS";
        c.damage(videoTs);
        std::vector<std::string> args = c.options;
        args.push_back(videoTs.string());
        const auto before = folderState(videoTs);

        const CliResult result = runCli(args, c.env);
        EXPECT_EQ(result.exitStatus, c.status) << result.err;
        const json document = parseJsonOutput(result.out);
        EXPECT_EQ(document.at("format"), 2);
        EXPECT_EQ(document.at("folder"), videoTs.string());
        if (c.errorName == nullptr) {
            EXPECT_FALSE(document.contains("error"));
            EXPECT_EQ(result.err, "");
            continue;
        }
        EXPECT_EQ(document.at("error").at("name"), c.errorName);
        EXPECT_EQ(document.at("error").at("code"), c.code);
        EXPECT_EQ(document.at("error").at("source"), c.source);
        if (c.titleSet != 0) {
            EXPECT_EQ(document.at("error").at("titleSet"), c.titleSet);
            EXPECT_EQ(document.at("error").at("vobFile"), c.vobFile);
        }
        EXPECT_EQ(folderState(videoTs), before);
        EXPECT_FALSE(fs::exists("-")) << "--log - made a file";
    }
    // A usage error is no run: nothing on standard output, in every
    // combination, options that cannot go together included.
    TempDir dir;
    const fs::path videoTs = copySample("stale", dir.path()) / "VIDEO_TS";
    const std::vector<std::vector<std::string>> usageErrors = {
        {"check", "--json", "--tables", videoTs.string()},
        {"fix", "--tables", "--json", videoTs.string()},
        {"check", "--json", "--log", "-", videoTs.string()},
        {"fix", "--json", "--log", "-", "--pack", videoTs.string()},
        {"check", "--json", "--no-such-option", videoTs.string()},
        {"check", "--json"},
        {"chek", "--json", videoTs.string()},
    };
    const auto before = folderState(videoTs);
    for (const std::vector<std::string>& args : usageErrors) {
        std::string trace;
        for (const std::string& arg : args) trace += arg + ' ';
        SCOPED_TRACE(trace);
        const CliResult usage = runCli(args);
        EXPECT_EQ(usage.exitStatus, 2);
        EXPECT_EQ(usage.out, "");
        EXPECT_NE(usage.err.find("(error 102, CLI_OPTIONS)"), std::string::npos) << usage.err;
    }
    EXPECT_EQ(folderState(videoTs), before);
    EXPECT_FALSE(fs::exists("-")) << "--log - made a file";
}

// A folder whose name is not UTF-8 is still written, its odd byte escaped,
// and its bytes beside in hex, so that it cannot be taken for a folder
// whose name holds the four characters of the escape.
TEST(CliReport, NamesThatAreNotUtf8AreEscapedInTheDocumentWithTheirBytesBeside)
{
    auto hexOf = [](const std::string& bytes) {
        std::string hex;
        char digits[3];
        for (const unsigned char byte : bytes) {
            std::snprintf(digits, sizeof digits, "%02x", byte);
            hex += digits;
        }
        return hex;
    };
    TempDir dir;
    const std::string shown = (dir.path() / "caf\\xE9" / "stale" / "VIDEO_TS").string();
    for (const std::string& name : {std::string("caf\xE9"), std::string("caf\\xE9")}) {
        const bool utf8 = name.size() == 7;
        SCOPED_TRACE(utf8 ? "the four characters" : "the byte E9");
        const fs::path odd = dir.path() / name;
        fs::create_directory(odd);
        const fs::path videoTs = copySample("stale", odd) / "VIDEO_TS";
        for (const char* command : {"check", "fix"}) {
            const CliResult result = runCli({command, "--json", videoTs.string()});
            const json document = parseJsonOutput(result.out);
            EXPECT_EQ(document.at("folder"), shown);
            if (utf8) EXPECT_FALSE(document.contains("folderBytes")) << result.out;
            else EXPECT_EQ(document.value("folderBytes", ""), hexOf(videoTs.string())) << result.out;
        }
        // A failure document names the folder the same way.
        fs::remove(videoTs / "VTS_03_1.VOB");
        const json failure = parseJsonOutput(runCli({"check", "--json", videoTs.string()}).out);
        EXPECT_EQ(failure.at("folder"), shown);
        EXPECT_EQ(failure.contains("folderBytes"), !utf8);
    }
}

// --tables adds the library's own tables, both modes, as the log has them.
TEST(CliReport, TablesShowTheLibrarysAllocationTables)
{
    TempDir dir;
    const fs::path videoTs = copySample("stale", dir.path()) / "VIDEO_TS";
    const std::string plain = runCli({"check", videoTs.string()}).out;
    const CliResult tables = runCli({"check", "--tables", videoTs.string()});
    EXPECT_EQ(tables.exitStatus, 1);
    EXPECT_EQ(tables.out.rfind(plain, 0), 0u) << "the screen changed with --tables";
    for (const char* title : {"file allocation scheme (original):", "start-/end addresses in *.IFO (original):",
                              "file allocation scheme (patched):", "start-/end addresses in *.IFO (patched):"}) {
        EXPECT_EQ(plain.find(title), std::string::npos) << title;
        EXPECT_NE(tables.out.find(title), std::string::npos) << title;
    }
    EXPECT_NE(tables.out.find("{gap}        4.294.914.048 4.294.967.270           155\n"), std::string::npos)
        << tables.out;
}

// `check --json DIR >/dev/full`: output that cannot be written is an error
// with its cause, never a good status with nothing behind it; a fix that
// got so far has fixed the set, and says so.
TEST(CliReport, AStandardOutputThatCannotBeWrittenEndsWithAWriteError)
{
    const char* const full = "cannot write to standard output: No space left on device";
    const char* const CODE = " (error 100, CLI_HOST_FAILURE)";
    struct Case {
        std::vector<std::string> args; // "DIR": the copy's VIDEO_TS
        int status;
        std::string err;
    } cases[] = {
        {{"check", "--json", "DIR"}, 2, std::string("ploverdane check: ") + full + CODE + "\n"},
        {{"check", "DIR"}, 2, std::string("ploverdane check: ") + full + CODE + "\n"},
        {{"check", "--quiet", "DIR"}, 1, ""},
        {{"fix", "DIR"},
         2,
         std::string("ploverdane fix: ") + full + "; the set was fixed, only the report is lost" + CODE + "\n"},
        {{"fix", "--json", "DIR"},
         2,
         std::string("ploverdane fix: ") + full + "; the set was fixed, only the report is lost" + CODE + "\n"},
        {{"--help"}, 2, std::string("ploverdane: ") + full + CODE + "\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path videoTs = copySample("stale", dir.path()) / "VIDEO_TS";
        std::vector<std::string> args = c.args;
        std::string trace;
        for (std::string& arg : args) {
            if (arg == "DIR") arg = videoTs.string();
            trace += arg + ' ';
        }
        SCOPED_TRACE(trace);
        CliOptions options;
        options.appendOutputTo = "/dev/full";
        const CliResult result = runCli(args, {}, options);
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_EQ(result.err, c.err);
        if (args[0] == "fix") {
            EXPECT_EQ(runCli({"check", videoTs.string()}).exitStatus, 0);
        }
    }
}
