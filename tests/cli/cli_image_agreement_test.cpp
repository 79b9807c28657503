// check's verdicts against a disc-image maker: a set is consistent or plays
// as it is exactly when `genisoimage -dvd-video` makes an image of it in
// which every file starts at the sector that the IFO files (and their BUPs)
// record, as `isoinfo -l` lists them. Over the samples, builder sets, and
// sets whose title sets and VOB ranges are moved with a fixed seed; and
// over the same sets, that fix leaves a set check says needs a fix clean
// or as it was.
#include <cstdio>
#include <map>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "cli/cli_json.h"
#include "cli/cli_runner.h"
#include "support/byte_access.h"
#include "support/dvd_fields.h"
#include "support/set_builder.h"
#include "support/temp_dir.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t SECTOR = dvd::SECTOR_BYTES;

struct Command {
    int status = -1;
    std::string out;
};

Command runShell(const std::string& command)
{
    Command result;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, got);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool haveImageTools() { return runShell("command -v genisoimage && command -v isoinfo").status == 0; }

// The first sector of each file of /VIDEO_TS in the image, by name.
std::map<std::string, uint64_t> imageExtents(const fs::path& image)
{
    const Command listing = runShell("isoinfo -l -i '" + image.string() + "'");
    std::map<std::string, uint64_t> extents;
    std::istringstream lines(listing.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t open = line.find('['), close = line.find(']');
        const size_t version = line.find(";1");
        if (open == std::string::npos || close == std::string::npos || version == std::string::npos) continue;
        std::istringstream extent(line.substr(open + 1, close - open - 1));
        uint64_t sector = 0;
        extent >> sector;
        const size_t nameStart = line.find_first_not_of(' ', close + 1);
        extents[line.substr(nameStart, version - nameStart)] = sector;
    }
    return extents;
}

uint64_t sectorsOf(const fs::path& file) { return fs::file_size(file) / SECTOR; }

std::string stemOf(unsigned titleSet)
{
    char stem[16];
    std::snprintf(stem, sizeof stem, "VTS_%02u_", titleSet);
    return stem;
}

// Why the image does not place the files where the IFO files record them,
// or empty when it does. Every recorded address is read from the IFO and
// from its BUP, and every title's start from both VMG files.
std::string misplacement(const fs::path& videoTs, const std::map<std::string, uint64_t>& extents)
{
    auto at = [&](const std::string& name) -> std::optional<int64_t> {
        const auto found = extents.find(name);
        const auto base = extents.find("VIDEO_TS.IFO");
        if (found == extents.end() || base == extents.end()) return std::nullopt;
        return static_cast<int64_t>(found->second) - static_cast<int64_t>(base->second);
    };
    std::string why;
    auto expect = [&](const std::string& name, std::optional<int64_t> place, int64_t recorded) {
        if (place != recorded)
            why += name + " at " + (place ? std::to_string(*place) : "none") + ", recorded " +
                std::to_string(recorded) + "; ";
    };
    std::map<unsigned, std::vector<uint32_t>> titleStarts;
    for (const char* vmgFile : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"}) {
        const fs::path file = videoTs / vmgFile;
        const uint64_t table = uint64_t{peek32(file, dvd::vmgi::TT_SRPT_SA)} * SECTOR;
        const Bytes bytes = readFileBytes(file);
        const uint16_t titles = peek16(bytes, table + dvd::ttsrpt::TT_NS);
        for (uint16_t i = 0; i < titles; ++i) {
            const uint64_t entry = table + dvd::ttsrpt::FIRST_ENTRY + uint64_t{dvd::ttsrpt::ENTRY_BYTES} * i;
            titleStarts[peek8(bytes, entry + dvd::ttsrpt::VTSN)].push_back(peek32(bytes, entry + dvd::ttsrpt::VTS_SA));
        }
    }
    for (unsigned t = 0;; ++t) {
        const std::string stem = t == 0 ? "VIDEO_TS" : stemOf(t) + "0";
        if (!fs::exists(videoTs / (stem + ".IFO"))) break;
        const std::optional<int64_t> start = at(stem + ".IFO");
        if (!start) return stem + ".IFO is not in the image";
        for (uint32_t recorded : titleStarts[t]) expect(stem + ".IFO", start, recorded);
        if (t == 0) expect(stem + ".IFO", start, 0);
        for (const char* infoFile : {".IFO", ".BUP"}) {
            const fs::path fields = videoTs / (stem + infoFile);
            const std::string from = " (" + stem + infoFile + ")";
            // The IFO's recorded end is where its file ends.
            expect(stem + ".IFO end" + from, int64_t(sectorsOf(videoTs / (stem + ".IFO"))) - 1,
                   peek32(fields, dvd::vtsi::VTSI_EA));
            const uint32_t menu = peek32(fields, dvd::vtsi::VTSM_VOBS_SA);
            if (fs::exists(videoTs / (stem + ".VOB"))) expect(stem + ".VOB" + from, at(stem + ".VOB"), *start + menu);
            else expect("no menu" + from, 0, menu);
            if (t != 0) {
                std::optional<int64_t> next = *start + peek32(fields, dvd::vtsi::VTSTT_VOBS_SA);
                for (int k = 1; fs::exists(videoTs / (stemOf(t) + std::to_string(k) + ".VOB")); ++k) {
                    const std::string vob = stemOf(t) + std::to_string(k) + ".VOB";
                    expect(vob + from, at(vob), *next);
                    *next += static_cast<int64_t>(sectorsOf(videoTs / vob));
                }
            }
            const int64_t end = *start + peek32(fields, dvd::vtsi::VTS_EA) + 1;
            expect(stem + ".BUP" + from, at(stem + ".BUP"),
                   end - static_cast<int64_t>(sectorsOf(videoTs / (stem + ".BUP"))));
        }
    }
    return why;
}

struct Judged {
    std::string verdict; // empty: the library's run failed
    bool imaged = false;
    std::string misplaced;
};

// check's verdict, and whether genisoimage realises the recorded places.
Judged judge(const fs::path& disc, const fs::path& image)
{
    Judged judged;
    const fs::path videoTs = disc / "VIDEO_TS";
    const CliResult check = runCli({"check", "--json", videoTs.string()});
    if (check.exitStatus == 2) return judged;
    judged.verdict = parseJsonOutput(check.out).at("verdict").get<std::string>();
    const Command made = runShell("genisoimage -quiet -dvd-video -o '" + image.string() + "' '" + disc.string() + "'");
    judged.imaged = made.status == 0;
    if (judged.imaged) judged.misplaced = misplacement(videoTs, imageExtents(image));
    fs::remove(image);
    return judged;
}

void expectAgreement(const Judged& judged, const std::string& name, const char* verdict = nullptr)
{
    SCOPED_TRACE(name);
    if (verdict != nullptr) {
        EXPECT_EQ(judged.verdict, verdict);
    }
    if (judged.verdict.empty()) return; // only sets the library runs on
    const bool plays = judged.verdict != "needs-fix";
    const bool realised = judged.imaged && judged.misplaced.empty();
    EXPECT_EQ(plays, realised) << "verdict " << judged.verdict << "; genisoimage "
                               << (judged.imaged ? "made an image" : "failed") << "; " << judged.misplaced;
}

// Titles of the samples' title sets: 1 and 2 in title set 1, 3 in 2, 4 and 5 in 3.
const std::vector<std::vector<unsigned>> SAMPLE_TITLES = {{}, {1, 2}, {3}, {4, 5}};

uint64_t titleStartOffset(unsigned title) { return 2048 + 8 + 12 * (title - 1) + 8; }

void add32(const fs::path& file, uint64_t offset, int32_t delta)
{
    poke32(file, offset, static_cast<uint32_t>(static_cast<int64_t>(peek32(file, offset)) + delta));
}

// One random change to the recorded places: a title set moved (with or
// without those after it), one title moved alone, a VOB range or an end
// moved, in the IFO and its BUP or in the IFO alone. Returns what it did.
std::string moveSomething(const fs::path& videoTs, std::mt19937& random)
{
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const unsigned titleSet = static_cast<unsigned>(pick(1, 3));
    const std::string stem = stemOf(titleSet) + "0";
    const bool ifoAlone = pick(0, 5) == 0;
    auto inFiles = [&](const std::string& base, uint64_t offset, int32_t delta) {
        add32(videoTs / (base + ".IFO"), offset, delta);
        if (!ifoAlone) add32(videoTs / (base + ".BUP"), offset, delta);
    };
    const int32_t delta = pick(-3, 30);
    const std::string how = ifoAlone ? " in the IFO alone" : "";
    switch (pick(0, 5)) {
    case 0:
        for (unsigned t = titleSet; t <= 3; ++t)
            for (unsigned title : SAMPLE_TITLES[t]) inFiles("VIDEO_TS", titleStartOffset(title), delta);
        return "title sets " + std::to_string(titleSet) + " to 3 moved by " + std::to_string(delta) + how;
    case 1:
        for (unsigned title : SAMPLE_TITLES[titleSet]) inFiles("VIDEO_TS", titleStartOffset(title), delta);
        return "title set " + std::to_string(titleSet) + " moved by " + std::to_string(delta) + how;
    case 2: {
        const unsigned title = SAMPLE_TITLES[titleSet].back();
        inFiles("VIDEO_TS", titleStartOffset(title), delta);
        return "title " + std::to_string(title) + " moved alone by " + std::to_string(delta) + how;
    }
    case 3: {
        const int32_t small = pick(-2, 4);
        const bool menu = titleSet != 2 && pick(0, 1) == 0;
        inFiles(stem, menu ? dvd::vtsi::VTSM_VOBS_SA : dvd::vtsi::VTSTT_VOBS_SA, small);
        return std::string(menu ? "menu" : "title VOBs") + " of title set " + std::to_string(titleSet) + " moved by " +
            std::to_string(small) + how;
    }
    case 4: {
        const int32_t small = pick(-2, 6);
        inFiles(stem, dvd::vtsi::VTS_EA, small);
        return "end of title set " + std::to_string(titleSet) + " moved by " + std::to_string(small) + how;
    }
    default: {
        const int32_t small = pick(-2, 6);
        inFiles("VIDEO_TS", dvd::vmgi::VMG_EA, small);
        return "end of the Video Manager moved by " + std::to_string(small) + how;
    }
    }
}

SetPlan smallSet()
{
    SetPlan plan;
    plan.vmg.menuVob = 5;
    plan.titleSets = {titleSet({4}), titleSet({6, 3}, VobSize(2))};
    return plan;
}

// smallSet: the VMG in sectors 0-10, title set 1 in 11-20, title set 2
// from 21; title 2 (title set 2) at 25 leaves a gap of 4 sectors.
void gapBeforeTitleSet2(SetPlan& p) { p.titles = std::vector<Title>{{1, 1, std::nullopt}, {2, 1, 25u}}; }

// Sets of smallSet's shape, changed.
struct Built {
    const char* name;
    void (*change)(SetPlan&);
    const char* verdict = nullptr; // when not null, the one check must give
    void (*after)(const fs::path& videoTs) = nullptr;
};

const Built BUILT[] = {
    {"consistent", [](SetPlan&) {}, "consistent"},
    {"gap before title set 2", gapBeforeTitleSet2, "plays"},
    {"overlap",
     [](SetPlan& p) {
         p.titles = std::vector<Title>{{1, 1, std::nullopt}, {2, 1, 18u}};
     },
     "needs-fix"},
    // Title set 1 on the VMG's last sector, and a gap before title set 2.
    {"a one-sector overlap, and a gap",
     [](SetPlan& p) {
         p.titles = std::vector<Title>{{1, 1, 10u}, {2, 1, 25u}};
     },
     "needs-fix"},
    // A gap, but an IFO's recorded end is not where its file ends.
    {"gap, title set 1's VTSI_EA one sector late",
     [](SetPlan& p) {
         p.titles = std::vector<Title>{{1, 1, std::nullopt}, {2, 1, 25u}};
         p.titleSets[0].fields.vtsiEa = 3;
     },
     "needs-fix"},
    {"gap, the VMG's VMGI_EA one sector early",
     [](SetPlan& p) {
         p.titles = std::vector<Title>{{1, 1, std::nullopt}, {2, 1, 25u}};
         p.vmg.fields.vmgiEa = 1;
     },
     "needs-fix"},
    // A gap, and title set 2's menu one sector later in its BUP alone:
    // a change of the BUP that its IFO does not share.
    {"gap, title set 2's VTSM_VOBS_SA one sector late in its BUP alone",
     [](SetPlan& p) {
         p.titles = std::vector<Title>{{1, 1, std::nullopt}, {2, 1, 25u}};
     },
     "needs-fix", [](const fs::path& videoTs) { add32(videoTs / "VTS_02_0.BUP", dvd::vtsi::VTSM_VOBS_SA, 1); }},
    {"a VMG recorded as 32 sectors",
     [](SetPlan& p) {
         p.vmg.fields.vmgEa = 31;
         p.titles = std::vector<Title>{{1, 1, 32u}, {2, 1, 42u}};
     },
     "plays"},
    {"title VOBs after a gap, no menu",
     [](SetPlan& p) {
         p.titleSets[0].fields.vtsttVobsSa = 5;
         p.titleSets[0].fields.vtsEa = 11;
         p.titles = std::vector<Title>{{1, 1, std::nullopt}, {2, 1, 23u}};
     },
     "needs-fix"},
    {"title VOBs after a gap, after a menu",
     [](SetPlan& p) {
         p.titleSets[1].fields.vtsttVobsSa = 7;
         p.titleSets[1].fields.vtsEa = 18;
     },
     "plays"},
    {"a menu after a gap",
     [](SetPlan& p) {
         p.titleSets[1].fields.vtsmVobsSa = 4;
         p.titleSets[1].fields.vtsttVobsSa = 6;
         p.titleSets[1].fields.vtsEa = 17;
     },
     "plays"},
    {"IFO larger than it records",
     [](SetPlan& p) {
         p.titleSets[0].ifoSectors = 6;
         p.titleSets[0].fields.vtsiEa = 2;
     },
     "needs-fix"},
};

const char* const SAMPLES[] = {"consistent", "stale", "grown", "shrunk", "no-vmg-menu"};

// Writes the set of a row of BUILT into disc/VIDEO_TS.
fs::path buildRow(const Built& b, const fs::path& disc)
{
    SetPlan plan = smallSet();
    b.change(plan);
    build(plan, disc / "VIDEO_TS");
    if (b.after != nullptr) b.after(disc / "VIDEO_TS");
    return disc;
}

// Samples with one to three random moves each, from a fixed seed.
class MovedSets {
public:
    static constexpr unsigned SEED = 20261225;
    static constexpr int ROUNDS = 48;

    // The next set, copied into dir; what was moved.
    std::string next(const fs::path& dir, fs::path& disc)
    {
        const char* sample = round_ % 3 == 0 ? "no-vmg-menu" : round_ % 3 == 1 ? "consistent" : "shrunk";
        ++round_;
        disc = copySample(sample, dir);
        std::string moves = sample;
        const int count = std::uniform_int_distribution<int>(1, 3)(random_);
        for (int i = 0; i < count; ++i) moves += "; " + moveSomething(disc / "VIDEO_TS", random_);
        return moves;
    }

private:
    std::mt19937 random_{SEED};
    int round_ = 0;
};
} // namespace

TEST(CliImageAgreement, VerdictsAgreeWithGenisoimageOnSamplesAndBuilderSets)
{
    if (!haveImageTools()) GTEST_SKIP() << "genisoimage and isoinfo (Debian's genisoimage) are not installed";
    TempDir dir;
    for (const char* sample : SAMPLES) {
        const fs::path disc = copySample(sample, dir.path());
        expectAgreement(judge(disc, dir.path() / "image.iso"), sample);
    }
    int row = 0;
    for (const Built& b : BUILT) {
        // Numbered, not named: a name with a quote would break genisoimage's command line.
        const fs::path disc = buildRow(b, dir.path() / "built" / std::to_string(++row));
        expectAgreement(judge(disc, dir.path() / "image.iso"), std::string("builder: ") + b.name, b.verdict);
    }
}

TEST(CliImageAgreement, VerdictsAgreeWithGenisoimageOnSetsMovedAtRandom)
{
    if (!haveImageTools()) GTEST_SKIP() << "genisoimage and isoinfo (Debian's genisoimage) are not installed";
    SCOPED_TRACE("seed " + std::to_string(MovedSets::SEED));
    MovedSets moved;
    std::map<std::string, int> verdicts;
    for (int round = 0; round < MovedSets::ROUNDS; ++round) {
        TempDir dir;
        fs::path disc;
        const std::string moves = moved.next(dir.path(), disc);
        const Judged judged = judge(disc, dir.path() / "image.iso");
        ++verdicts[judged.verdict.empty() ? "refused" : judged.verdict];
        expectAgreement(judged, moves);
    }
    // The seed gives every verdict, so the agreement is tested on each.
    EXPECT_GT(verdicts["plays"], 0);
    EXPECT_GT(verdicts["needs-fix"], 0);
}

// genisoimage opens VIDEO_TS.IFO and the other files by their upper-case
// names only: a set in lower case plays and ploverdane takes it, but that
// image maker refuses it. The one case where they differ for a reason of
// genisoimage's own.
TEST(CliImageAgreement, LowerCaseNamesAreTheOneKnownDifference)
{
    if (!haveImageTools()) GTEST_SKIP() << "genisoimage and isoinfo (Debian's genisoimage) are not installed";
    TempDir dir;
    SetPlan plan = smallSet();
    plan.lowerCaseNames = true;
    build(plan, dir.path() / "disc" / "VIDEO_TS");
    const Judged judged = judge(dir.path() / "disc", dir.path() / "image.iso");
    EXPECT_EQ(judged.verdict, "consistent");
    EXPECT_FALSE(judged.imaged);
}

namespace {

// fix's promise for a set check says needs a fix (exit 1): afterwards
// check with the same options exits 0, or fix refuses (exit 2) and leaves
// every byte and name of the folder as it was. Whether fix changed the set.
bool expectFixKeepsItsPromise(const fs::path& videoTs, const std::vector<std::string>& options)
{
    auto run = [&](const char* command) {
        std::vector<std::string> args{command};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(videoTs.string());
        return runCli(args);
    };
    if (run("check").exitStatus != 1) return false;
    const auto before = folderState(videoTs);
    const CliResult fix = run("fix");
    if (fix.exitStatus == 2) {
        EXPECT_EQ(folderState(videoTs), before);
        EXPECT_NE(fix.err.find("nothing was changed"), std::string::npos) << fix.err;
        return false;
    }
    EXPECT_EQ(fix.exitStatus, 0) << fix.out << fix.err;
    const CliResult check = run("check");
    EXPECT_EQ(check.exitStatus, 0) << check.out << check.err;
    return fix.exitStatus == 0;
}

} // namespace

// Over the sets the verdicts are tested on: the samples, the builder sets
// and the sets moved at random, with and without --pack.
TEST(CliFix, EverySetThatNeedsAFixChecksCleanAfterItOrIsLeftAsItWas)
{
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--pack"}}) {
        SCOPED_TRACE(options.empty() ? "without --pack" : "with --pack");
        int fixed = 0; // sets fix changed
        TempDir dir;
        fs::create_directories(dir.path() / "samples");
        for (const char* sample : SAMPLES) {
            SCOPED_TRACE(sample);
            fixed += expectFixKeepsItsPromise(copySample(sample, dir.path() / "samples") / "VIDEO_TS", options);
        }
        int row = 0;
        for (const Built& b : BUILT) {
            SCOPED_TRACE(std::string("builder: ") + b.name);
            const fs::path disc = buildRow(b, dir.path() / "built" / std::to_string(++row));
            fixed += expectFixKeepsItsPromise(disc / "VIDEO_TS", options);
        }
        MovedSets moved;
        for (int round = 0; round < MovedSets::ROUNDS; ++round) {
            fs::path disc;
            const fs::path place = dir.path() / "moved" / std::to_string(round);
            fs::create_directories(place);
            const std::string moves = moved.next(place, disc);
            SCOPED_TRACE(moves);
            fixed += expectFixKeepsItsPromise(disc / "VIDEO_TS", options);
        }
        // The sets include ones that need a fix, so the promise is tested.
        EXPECT_GT(fixed, 0);
    }
}
