// Navigation files that are cut short or disagree: an IFO or BUP cut by
// sectors and a table reaching past its IFO are refused before anything is
// written; a BUP whose addresses fell behind its IFO gets changes of its own.
// Over builder sets and the shipped real sets, in each storage mode.
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/pass_fixtures.h"
#include "support/folder_set.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

using Prepare = std::function<void(const fs::path& dir)>;

void copyOfSample(const std::string& name, const fs::path& dir)
{
    copyFolder(fs::path(PLOVERDANE_SAMPLES_DIR) / name / "VIDEO_TS", dir);
}

Prepare sample(const std::string& name, std::function<void(const fs::path&)> damage)
{
    return [name, damage](const fs::path& dir) {
        copyOfSample(name, dir);
        damage(dir);
    };
}

Prepare builtFrom(SetPlan plan, std::function<void(const fs::path&)> damage)
{
    return [plan, damage](const fs::path& dir) {
        build(plan, dir);
        damage(dir);
    };
}

// A VMG with a menu, two title sets; consistent unless described otherwise.
Prepare built(std::function<void(SetPlan&)> describe, std::function<void(const fs::path&)> damage)
{
    SetPlan plan = twoTitleSets();
    describe(plan);
    return builtFrom(plan, damage);
}

void asPlanned(SetPlan&) {}

std::function<void(const fs::path&)> cutBy(const std::string& file, uint64_t sectors)
{
    return [file, sectors](const fs::path& dir) {
        resizeFile(dir / file, fs::file_size(dir / file) - sectors * dvd::SECTOR_BYTES);
    };
}

std::function<void(const fs::path&)> cutTo(const std::string& file, uint64_t sectors)
{
    return [file, sectors](const fs::path& dir) { resizeFile(dir / file, sectors * dvd::SECTOR_BYTES); };
}

std::function<void(const fs::path&)> poked(const std::string& file, uint64_t offset, uint32_t value)
{
    return [file, offset, value](const fs::path& dir) { poke32(dir / file, offset, value); };
}

std::function<void(const fs::path&)> both(std::function<void(const fs::path&)> first,
                                          std::function<void(const fs::path&)> second)
{
    return [first, second](const fs::path& dir) {
        first(dir);
        second(dir);
    };
}

uint32_t sectorsOf(const fs::path& file) { return static_cast<uint32_t>(fs::file_size(file) / dvd::SECTOR_BYTES); }

// Sets the end address of the table whose start sector is at startField so
// that its last byte lies bytesPast bytes past the file's last byte.
std::function<void(const fs::path&)> tableEndPastFile(const std::string& file, uint32_t startField,
                                                      uint32_t endAddressAt, uint32_t bytesPast)
{
    return [=](const fs::path& dir) {
        const fs::path path = dir / file;
        const uint32_t start = peek32(path, startField);
        const uint32_t lastByteInside = (sectorsOf(path) - start) * dvd::SECTOR_BYTES - 1;
        poke32(path, uint64_t{start} * dvd::SECTOR_BYTES + endAddressAt, lastByteInside + bytesPast);
    };
}

// Where a failure about a file of this name is located.
Location domainOf(const std::string& file)
{
    if (file.rfind("VIDEO_TS.", 0) == 0) return VMG;
    return vts(static_cast<uint8_t>(std::stoi(file.substr(4, 2))));
}

// A set that is refused with this code and name, located at the file's domain.
FailureRow refused(const char* name, Prepare prepare, int32_t code, const char* fileName)
{
    return {name,          [prepare](const fs::path& dir, HostOptions&) { prepare(dir); },
            code,          fileName,
            NameIs::Given, domainOf(fileName)};
}

const char* const SAMPLES[] = {"consistent", "stale", "grown"};

std::vector<std::string> infoFilesOf(const std::string& name)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(fs::path(PLOVERDANE_SAMPLES_DIR) / name / "VIDEO_TS")) {
        const std::string file = entry.path().filename().string();
        if (file.size() > 4 && (file.substr(file.size() - 4) == ".IFO" || file.substr(file.size() - 4) == ".BUP"))
            files.push_back(file);
    }
    return files;
}

bool isBup(const std::string& file) { return file.substr(file.size() - 4) == ".BUP"; }

std::string bupOf(const std::string& ifo) { return ifo.substr(0, ifo.size() - 4) + ".BUP"; }

// Sectors after an IFO's last table: only the three zero sectors that make
// the grown sample's VTS_01_0.IFO.
uint64_t sectorsBehindTheTables(const std::string& name, const std::string& file)
{
    return name == std::string("grown") && file == "VTS_01_0.IFO" ? 3 : 0;
}

// A real IFO ends with a table the MAT points at, so a cut one loses it and
// the run stops where the IFO is measured; cut behind its tables, it is its
// BUP, now longer, that is refused. A cut BUP is met where it is identified.
class CutNavigationFiles : public InEachStorageMode {
protected:
    void expectRefused(const Prepare& prepare, int32_t code, const std::string& fileName)
    {
        runFailureRow(refused("cut", prepare, code, fileName.c_str()), mode());
    }
};

} // namespace

TEST_P(CutNavigationFiles, EveryIfoAndBupOfTheRealSetsCutShortIsRefused)
{
    for (const char* name : SAMPLES) {
        for (const std::string& file : infoFilesOf(name)) {
            for (uint64_t sectors : {1, 4}) {
                SCOPED_TRACE(std::string(name) + ": " + file + " cut by " + std::to_string(sectors) + " sectors");
                if (isBup(file)) expectRefused(sample(name, cutBy(file, sectors)), ERR_BUP_SIZE_MISMATCH, file);
                else if (sectors <= sectorsBehindTheTables(name, file))
                    expectRefused(sample(name, cutBy(file, sectors)), ERR_BUP_SIZE_MISMATCH, bupOf(file));
                else expectRefused(sample(name, cutBy(file, sectors)), ERR_TABLE_OUTSIDE_FILE, file);
            }
            if (!isBup(file)) continue;
            SCOPED_TRACE(std::string(name) + ": " + file + " cut to one sector");
            expectRefused(sample(name, cutTo(file, 1)), ERR_BUP_SIZE_MISMATCH, file);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachStorageMode, CutNavigationFiles, eachStorageMode(), modeOnly);

namespace {

const FailureRow REFUSED[] = {
    // The builder's IFO holds its tables in sectors 1 and 2 of 3.
    refused("BuiltVmgIfoCutByOneSector", built(asPlanned, cutBy("VIDEO_TS.IFO", 1)), ERR_TABLE_OUTSIDE_FILE,
            "VIDEO_TS.IFO"),
    refused("BuiltVtsIfoCutBySeveralSectors", built(asPlanned, cutBy("VTS_02_0.IFO", 2)), ERR_TABLE_OUTSIDE_FILE,
            "VTS_02_0.IFO"),
    // Cut after its last table, an IFO still holds them all: its BUP, now
    // longer, is refused where it is identified.
    refused("IfoCutBehindItsTables", built([](SetPlan& s) { s.titleSets[0].ifoSectors = 6; }, cutBy("VTS_01_0.IFO", 2)),
            ERR_BUP_SIZE_MISMATCH, "VTS_01_0.BUP"),
    refused("BuiltBupCutByOneSector", built(asPlanned, cutBy("VTS_01_0.BUP", 1)), ERR_BUP_SIZE_MISMATCH,
            "VTS_01_0.BUP"),
    refused("BuiltBupCutToOneSector", built(asPlanned, cutTo("VIDEO_TS.BUP", 1)), ERR_BUP_SIZE_MISMATCH,
            "VIDEO_TS.BUP"),
    refused("BupLongerThanItsIfo", built([](SetPlan& s) { s.titleSets[1].bupSectors = 4; }, [](const fs::path&) {}),
            ERR_BUP_SIZE_MISMATCH, "VTS_02_0.BUP"),
    // Both cut alike: the IFO is met first.
    refused("IfoAndBupCutAlike", built(asPlanned, both(cutBy("VTS_01_0.IFO", 1), cutBy("VTS_01_0.BUP", 1))),
            ERR_TABLE_OUTSIDE_FILE, "VTS_01_0.IFO"),
    // A table pointer one sector past the file, with and without a table the
    // pass reads there.
    refused("TitleSearchPointerPastTheFile",
            built([](SetPlan& s) { s.vmg.fields.ttSrptSa = 3; }, [](const fs::path&) {}), ERR_TABLE_OUTSIDE_FILE,
            "VIDEO_TS.IFO"),
    refused("RealTextDataPointerPastTheFile", sample("consistent", poked("VIDEO_TS.IFO", 212, 7)),
            ERR_TABLE_OUTSIDE_FILE, "VIDEO_TS.IFO"),
    refused("RealProgramChainTablePointerPastTheFile", sample("stale", poked("VTS_02_0.IFO", 204, 6)),
            ERR_TABLE_OUTSIDE_FILE, "VTS_02_0.IFO"),
    // A table whose end address puts its last byte one sector, or one
    // byte, past the file.
    refused("BuiltTitleSearchTableEndPastTheFile",
            built(asPlanned, tableEndPastFile("VIDEO_TS.IFO", 196, 4, dvd::SECTOR_BYTES)), ERR_TABLE_OUTSIDE_FILE,
            "VIDEO_TS.IFO"),
    refused("BuiltTitleCellTableEndPastTheFile",
            built(asPlanned, tableEndPastFile("VTS_02_0.IFO", 224, 4, dvd::SECTOR_BYTES)), ERR_TABLE_OUTSIDE_FILE,
            "VTS_02_0.IFO"),
    refused("RealTitleSetAttributeTableEndPastTheFile",
            sample("grown", tableEndPastFile("VIDEO_TS.IFO", 208, 4, dvd::SECTOR_BYTES)), ERR_TABLE_OUTSIDE_FILE,
            "VIDEO_TS.IFO"),
    refused("RealVobuAddressMapEndPastTheFile",
            sample("stale", tableEndPastFile("VTS_03_0.IFO", 228, 0, dvd::SECTOR_BYTES)), ERR_TABLE_OUTSIDE_FILE,
            "VTS_03_0.IFO"),
    refused("BuiltTitleCellTableEndOneBytePastTheFile", built(asPlanned, tableEndPastFile("VTS_02_0.IFO", 224, 4, 1)),
            ERR_TABLE_OUTSIDE_FILE, "VTS_02_0.IFO"),
    refused("RealVobuAddressMapEndOneBytePastTheFile", sample("stale", tableEndPastFile("VTS_03_0.IFO", 228, 0, 1)),
            ERR_TABLE_OUTSIDE_FILE, "VTS_03_0.IFO"),
    // The first check the pass meets wins: the VMG's BUP comes before any
    // title set's IFO.
    refused("VmgBupCutBeforeATitleSetTableOutside",
            sample("consistent", both(cutBy("VIDEO_TS.BUP", 1), poked("VTS_01_0.IFO", 200, 99))), ERR_BUP_SIZE_MISMATCH,
            "VIDEO_TS.BUP"),
};

class RefusedNavigationFile : public FailureTable {};

} // namespace

TEST_P(RefusedNavigationFile, FailsWithItsCodeNameAndLocationAndWritesNothing) { runRow(); }

INSTANTIATE_TEST_SUITE_P(Table, RefusedNavigationFile,
                         ::testing::Combine(::testing::ValuesIn(REFUSED), eachStorageMode()), rowAndMode<FailureRow>);

namespace {

struct StaleCase {
    const char* name;
    Prepare prepare;
    std::vector<std::string> patchLines; // exactly, in order; none: nothing to change
    ExpectedLayout repaired;             // by hand
};

std::vector<std::string> patchLinesOf(const std::string& log)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("patch: ", 0) == 0) lines.push_back(line);
    return lines;
}

// The files the lines patch.
std::set<std::string> filesPatched(const std::vector<std::string>& lines)
{
    std::set<std::string> files;
    for (const std::string& line : lines) files.insert(line.substr(7, line.find(' ', 7) - 7));
    return files;
}

const uint32_t TITLE_3_VTS_SA = 2048 + 8 + 12 * 2 + 8; // TT_SRPT in sector 1
const uint32_t TITLE_4_VTS_SA = TITLE_3_VTS_SA + 12;

const StaleCase STALE[] = {
    {"RealBupVmgEa",
     sample("consistent", poked("VIDEO_TS.BUP", 12, 40)),
     {"patch: VIDEO_TS.BUP at RBP 12 (VMGI_MAT::VMG_EA), old: 40 => new: 37"},
     sampleLayout("consistent")},
    {"RealBupVtsEa",
     sample("consistent", poked("VTS_02_0.BUP", 12, 60)),
     {"patch: VTS_02_0.BUP at RBP 12 (VTSI_MAT::VTS_EA), old: 60 => new: 56"},
     sampleLayout("consistent")},
    {"RealBupTitleVobsStart",
     sample("consistent", poked("VTS_01_0.BUP", 196, 25)),
     {"patch: VTS_01_0.BUP at RBP 196 (VTSI_MAT::VTSTT_VOBS_SA), old: 25 => new: 22"},
     sampleLayout("consistent")},
    {"RealBupTitleStart",
     sample("consistent", poked("VIDEO_TS.BUP", TITLE_3_VTS_SA, 130)),
     {"patch: VIDEO_TS.BUP at RBP 2088 (TT_SRPT::TT_SRP#3::VTS_SA {VTSN=2, VTS_TTN=1}), old: 130 => new: 129"},
     sampleLayout("consistent")},
    // A BUP-only change takes the place its pair would have taken.
    {"BuiltBupIfoEndBeforeAPair",
     built([](SetPlan& s) { s.vmg.fields.vmgmVobsSa = 9; }, poked("VIDEO_TS.BUP", 28, 5)),
     {"patch: VIDEO_TS.BUP at RBP 28 (VMGI_MAT::VMGI_EA), old: 5 => new: 2",
      "patch: VIDEO_TS.IFO at RBP 192 (VMGI_MAT::VMGM_VOBS_SA), old: 9 => new: 3",
      "patch: VIDEO_TS.BUP at RBP 192 (VMGI_MAT::VMGM_VOBS_SA), old: 9 => new: 3"},
     twoTitleSetsLayout()},
    // Both stale, each with its own old value.
    {"BuiltBothStaleApart",
     built([](SetPlan& s) { s.titleSets[1].fields.vtsEa = 1; }, poked("VTS_02_0.BUP", 12, 2)),
     {"patch: VTS_02_0.IFO at RBP 12 (VTSI_MAT::VTS_EA), old: 1 => new: 10",
      "patch: VTS_02_0.BUP at RBP 12 (VTSI_MAT::VTS_EA), old: 2 => new: 10"},
     twoTitleSetsLayout()},
    // What a commit that replaces the BUPs first leaves when interrupted: an
    // IFO stale under a BUP that is already right.
    {"BuiltIfoStaleUnderARightBup",
     builtFrom(workedExample(), poked("VTS_01_0.BUP", 196, 20)),
     {"patch: VTS_01_0.IFO at RBP 196 (VTSI_MAT::VTSTT_VOBS_SA), old: 22 => new: 20",
      "patch: VTS_01_0.IFO at RBP 12 (VTSI_MAT::VTS_EA), old: 525.330 => new: 525.326",
      "patch: VTS_01_0.BUP at RBP 12 (VTSI_MAT::VTS_EA), old: 525.330 => new: 525.326",
      "patch: VIDEO_TS.IFO at RBP 2064 (TT_SRPT::TT_SRP#1::VTS_SA {VTSN=1, VTS_TTN=1}), old: 130 => new: 124",
      "patch: VIDEO_TS.BUP at RBP 2064 (TT_SRPT::TT_SRP#1::VTS_SA {VTSN=1, VTS_TTN=1}), old: 130 => new: 124"},
     workedExampleLayout()},
    {"RealBothStaleOneRightInTheBup",
     sample("stale", both(poked("VIDEO_TS.BUP", TITLE_3_VTS_SA, 155), poked("VIDEO_TS.BUP", TITLE_4_VTS_SA, 7))),
     {"patch: VIDEO_TS.IFO at RBP 2088 (TT_SRPT::TT_SRP#3::VTS_SA {VTSN=2, VTS_TTN=1}), old: 129 => new: 155",
      "patch: VIDEO_TS.IFO at RBP 2100 (TT_SRPT::TT_SRP#4::VTS_SA {VTSN=3, VTS_TTN=1}), old: 186 => new: 212",
      "patch: VIDEO_TS.BUP at RBP 2100 (TT_SRPT::TT_SRP#4::VTS_SA {VTSN=3, VTS_TTN=1}), old: 7 => new: 212",
      "patch: VIDEO_TS.IFO at RBP 2112 (TT_SRPT::TT_SRP#5::VTS_SA {VTSN=3, VTS_TTN=2}), old: 186 => new: 212",
      "patch: VIDEO_TS.BUP at RBP 2112 (TT_SRPT::TT_SRP#5::VTS_SA {VTSN=3, VTS_TTN=2}), old: 186 => new: 212"},
     sampleLayout("stale")},
    // A table that ends on its file's last byte lies inside it.
    {"RealTableEndingOnTheLastByte",
     sample("consistent", tableEndPastFile("VTS_01_0.IFO", 228, 0, 0)),
     {},
     sampleLayout("consistent")},
};

class StaleBup : public ::testing::TestWithParam<std::tuple<StaleCase, StorageMode>> {};

} // namespace

TEST_P(StaleBup, EachFileGetsTheChangesItNeedsWithItsOwnOldValue)
{
    const StaleCase& c = std::get<0>(GetParam());
    TempDir dir;
    c.prepare(dir.path());
    TestHost host(dir.path(), optionsFor(std::get<1>(GetParam())));
    const RunOutcome outcome = runOn(host);
    ASSERT_EQ(outcome.result, 0) << outcome.log;
    EXPECT_EQ(patchLinesOf(outcome.log), c.patchLines) << outcome.log;
    if (c.patchLines.empty()) {
        EXPECT_NE(outcome.log.find("*\nnone\n---"), std::string::npos);
    }

    std::set<std::string> replaced;
    for (const Replacement& replacement : host.replacements()) replaced.insert(replacement.file);
    EXPECT_EQ(replaced, filesPatched(c.patchLines)) << "a file is copied only when it has a change";
    host.commitReplacements();
    EXPECT_TRUE(matchesLayout(setInFolder(dir.path()), c.repaired));
}

INSTANTIATE_TEST_SUITE_P(Table, StaleBup, ::testing::Combine(::testing::ValuesIn(STALE), eachStorageMode()),
                         rowAndMode<StaleCase>);
