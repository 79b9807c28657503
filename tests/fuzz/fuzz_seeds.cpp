/*
 * Builds the starting inputs as FuzzSet values and encodes them with encodeFuzzSet. fromFolder
 * reads sets from disk, while fromPlan takes sets that buildImage makes from a plan; both reduce a
 * domain to IFO and BUP content plus bare sizes for the VOB files. The replay test relies on the
 * outcome: a seed without answers must run with result 0, and one with answers must end with the
 * value of its first answer.
 */
#include "fuzz/fuzz_seeds.h"

#include <cstdio>
#include <filesystem>

#include "support/byte_access.h"
#include "support/set_builder.h"

namespace ploverdane_fuzz {
namespace {

namespace fs = std::filesystem;
using namespace ploverdane_test;

std::string vtsName(unsigned t, unsigned k, const char* extension)
{
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02u_%u.%s", t, k, extension);
    return name;
}

// The size equals the content's length, so such a file has no zero-filled tail of its own.
FuzzFile infoFile(const Bytes& content) { return FuzzFile{static_cast<uint32_t>(content.size()), content}; }

// The BUP travels as "a copy of the IFO" when it is one.
void addBackup(FuzzDomain& domain, const Bytes& backup)
{
    domain.bup = infoFile(backup);
    // domain.ifo must be set before this call; otherwise the flag stays false and the BUP's bytes
    // are encoded in full.
    domain.bupCopiesIfo = domain.ifo && domain.ifo->content == backup;
}

FuzzDomain domainInFolder(const fs::path& dir, const std::string& ifo, const std::string& bup, const std::string& menu,
                          const std::vector<std::string>& titleVobs)
{
    FuzzDomain domain;
    domain.ifo = infoFile(readFileBytes(dir / ifo));
    addBackup(domain, readFileBytes(dir / bup));
    // Without a menu VOB the value stays unset, which is not the same as a size of 0: that would
    // write an empty file.
    if (fs::exists(dir / menu)) domain.menuVobBytes = static_cast<uint32_t>(fs::file_size(dir / menu));
    for (const std::string& vob : titleVobs)
        domain.titleVobBytes.push_back(static_cast<uint32_t>(fs::file_size(dir / vob)));
    return domain;
}

FuzzSet fromFolder(const fs::path& dir, bool inMemory)
{
    FuzzSet set;
    set.inMemory = inMemory;
    set.vmg = domainInFolder(dir, "VIDEO_TS.IFO", "VIDEO_TS.BUP", "VIDEO_TS.VOB", {});
    // Numbers are probed upwards from 1 and the first missing IFO ends the search, so a title set
    // after a gap is not seen. Title VOBs are found the same way.
    for (unsigned t = 1; fs::exists(dir / vtsName(t, 0, "IFO")); ++t) {
        std::vector<std::string> titleVobs;
        for (unsigned k = 1; fs::exists(dir / vtsName(t, k, "VOB")); ++k) titleVobs.push_back(vtsName(t, k, "VOB"));
        set.titleSets.push_back(
            domainInFolder(dir, vtsName(t, 0, "IFO"), vtsName(t, 0, "BUP"), vtsName(t, 0, "VOB"), titleVobs));
    }
    set.hostTitleSetCount = static_cast<uint8_t>(set.titleSets.size());
    return set;
}

FuzzDomain domainInImage(const SetImage& image, const DomainFiles& files)
{
    FuzzDomain domain;
    if (!files.present) {
        // The entry stays in the list without files, so later title sets keep their numbers.
        domain.notPresent = true;
        return domain;
    }
    domain.ifo = infoFile(image.bytesOf(files.ifo));
    addBackup(domain, image.bytesOf(files.bup));
    if (files.menuVob) domain.menuVobBytes = static_cast<uint32_t>(image.vobSizes.at(files.menuVob->string()));
    for (const fs::path& vob : files.titleVobs)
        domain.titleVobBytes.push_back(static_cast<uint32_t>(image.vobSizes.at(vob.string())));
    return domain;
}

FuzzSet fromPlan(const SetPlan& plan, bool inMemory, std::vector<FuzzAnswer> answers = {})
{
    const SetImage image = buildImage(plan);
    FuzzSet set;
    set.inMemory = inMemory;
    set.answers = std::move(answers);
    set.vmg = domainInImage(image, image.vmg);
    for (const DomainFiles& files : image.titleSets) set.titleSets.push_back(domainInImage(image, files));
    // Absent title sets count too: titleSetNotPresent gives 3, although only two of its sets have
    // files.
    set.hostTitleSetCount = static_cast<uint8_t>(set.titleSets.size());
    return set;
}

// Three seeds share this plan, and two of them refuse a host call. A change must leave at least
// three AllocBuffer calls in memory mode and two temporary name fetches in file mode, or the
// expected results -77 and -78 never come back.
SetPlan staleWithMenus()
{
    SetPlan plan;
    plan.providerId = "FUZZ SEED";
    plan.vmg.menuVob = VobSize(7);
    plan.vmg.fields.vmgEa = 5;
    plan.titleSets = {titleSet({10, 11, 12}, VobSize(5)), titleSet({20}), titleSet({30, 31}, VobSize(2), 4)};
    plan.titleSets[0].fields.vtsEa = 1;
    plan.titleSets[1].fields.vtsiEa = 9;
    plan.titleSets[2].fields.vtsttVobsSa = 3;
    plan.titles = std::vector<Title>{{1, 1, 99}, {2, 1, 99}, {3, 1, 99}, {3, 2, 99}};
    return plan;
}

SetPlan vrProviderWithLargerTitleVobs()
{
    SetPlan plan;
    plan.providerId = "DVD-VR01";
    plan.titleSets = {titleSet({10, 20})};
    // The title VOBs' 10 + 20 = 30 exceeds this claim of 25.
    plan.titleSets[0].titleCells.claim = 25;
    return plan;
}

SetPlan titleSetNotPresent()
{
    SetPlan plan;
    plan.providerId = "FUZZ SEED";
    // The absent set sits in the middle, so set 3 comes after a gap.
    plan.titleSets = {titleSet({4}), absentTitleSet(), titleSet({6}, VobSize(1))};
    plan.titles = std::vector<Title>{{1, 1, 0}, {2, 1, 50}, {3, 1, 0}};
    return plan;
}

SetPlan noTitleSets()
{
    SetPlan plan;
    plan.providerId = "FUZZ SEED";
    plan.vmg.fields.vmgEa = 100;
    return plan;
}

} // namespace

std::vector<FuzzSeed> fuzzSeeds()
{
    const fs::path samples = PLOVERDANE_SAMPLES_DIR;
    // Order matters: the replay test takes the second entry, sample-stale, for its cut inputs. An
    // answer lists the operation, which call it replaces and the value, so {ALLOC_BUFFER, 3, -77}
    // refuses the third buffer.
    const std::vector<std::pair<std::string, FuzzSet>> sets = {
        {"sample-consistent", fromFolder(samples / "consistent" / "VIDEO_TS", false)},
        {"sample-stale", fromFolder(samples / "stale" / "VIDEO_TS", false)},
        {"sample-grown", fromFolder(samples / "grown" / "VIDEO_TS", true)},
        {"builder-worked-example", fromPlan(workedExample(), false)},
        {"builder-stale-with-menus", fromPlan(staleWithMenus(), true)},
        {"builder-vr-provider", fromPlan(vrProviderWithLargerTitleVobs(), false)},
        {"builder-title-set-not-present", fromPlan(titleSetNotPresent(), true)},
        {"builder-no-title-sets", fromPlan(noTitleSets(), false)},
        {"builder-third-buffer-refused", fromPlan(staleWithMenus(), true, {{FuzzAnswer::ALLOC_BUFFER, 3, -77}})},
        {"builder-second-temp-name-refused",
         fromPlan(staleWithMenus(), false, {{FuzzAnswer::MAKE_TEMP_FILE_NAME_FETCH, 2, -78}})},
    };
    std::vector<FuzzSeed> seeds;
    for (const auto& [name, set] : sets) seeds.push_back({name, encodeFuzzSet(set)});
    return seeds;
}

} // namespace ploverdane_fuzz
