/*
 * Turns a SetPlan into the files of a DVD-Video set, in two stages. The plan and the layout
 * computed from it first become an image in memory: full bytes for the IFO and BUP files, sizes
 * alone for the VOB files, all keyed by bare file name. Writing the image then creates the files
 * in a folder and stamps navigation packs into the VOBs. Values given in the plan replace the
 * computed ones, so a set can carry fields that disagree with its real layout. Plans that
 * contradict themselves, such as overlapping tables, throw std::invalid_argument.
 */
#include "support/set_builder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <stdexcept>

#include "support/expected_layout.h"
#include "support/navigation_packs.h"

namespace ploverdane_test {
namespace {

using dvd::SECTOR_BYTES;

// Rounds up: one byte more than a sector gives 2, and 0 bytes give 0.
uint32_t sectorsFor(uint64_t bytes) { return static_cast<uint32_t>((bytes + SECTOR_BYTES - 1) / SECTOR_BYTES); }

std::string caseAdjusted(std::string name, bool lowerCase)
{
    // The lambda takes unsigned char because tolower is undefined for negative char values.
    if (lowerCase)
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

// File number 0 serves the IFO, the BUP and the menu VOB; title VOBs count from 1, so t = 1, k = 2
// gives VTS_01_2.VOB.
std::string vtsName(unsigned t, unsigned k, const char* extension)
{
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02u_%u.%s", t, k, extension);
    return name;
}

DomainFiles vmgNames(const SetPlan& plan)
{
    // Names stay without a folder here, since they are the keys of the image's maps; inFolder adds
    // the folder later.
    DomainFiles files;
    files.ifo = caseAdjusted("VIDEO_TS.IFO", plan.lowerCaseNames);
    files.bup = caseAdjusted("VIDEO_TS.BUP", plan.lowerCaseNames);
    if (plan.vmg.menuVob) files.menuVob = caseAdjusted("VIDEO_TS.VOB", plan.lowerCaseNames);
    return files;
}

DomainFiles vtsNames(const SetPlan& plan, unsigned t)
{
    // t counts from 1, as in the file names, while the vector counts from 0.
    const TitleSetPlan& vts = plan.titleSets[t - 1];
    DomainFiles files;
    files.present = vts.present;
    files.ifo = caseAdjusted(vtsName(t, 0, "IFO"), plan.lowerCaseNames);
    files.bup = caseAdjusted(vtsName(t, 0, "BUP"), plan.lowerCaseNames);
    if (vts.menuVob) files.menuVob = caseAdjusted(vtsName(t, 0, "VOB"), plan.lowerCaseNames);
    for (unsigned k = 1; k <= vts.titleVobs.size(); ++k)
        files.titleVobs.push_back(caseAdjusted(vtsName(t, k, "VOB"), plan.lowerCaseNames));
    return files;
}

// A table inside an IFO file and the sectors it occupies.
struct PlacedTable {
    const char* name;
    Bytes bytes;
    // Empty means the table follows the one before it in the list.
    std::optional<uint32_t> requestedSector;
    // Holds its real value once placeTables has run; the fields that point at the table must be
    // filled after that.
    uint32_t sector = 0;

    // An empty table still takes one sector, so two tables cannot be placed at the same start.
    uint32_t sectorCount() const { return std::max<uint32_t>(1, sectorsFor(bytes.size())); }
    // One past the last sector, so a table at sector 1 with 2 sectors ends at 3 and the next may
    // start there.
    uint32_t endSector() const { return sector + sectorCount(); }
};

// Tables go one after another from sector 1 unless a sector is asked for;
// none may share a sector with the MAT or with another table.
void placeTables(std::vector<PlacedTable*>& tables)
{
    uint32_t next = 1;
    for (PlacedTable* table : tables) {
        // A requested sector also moves the tables behind it: if the first asks for 5 and fills
        // one sector, the second goes to 6.
        table->sector = table->requestedSector.value_or(next);
        next = table->endSector();
        if (table->sector == 0)
            throw std::invalid_argument(std::string(table->name) + " placed over the MAT in sector 0");
    }
    // Requests can point backwards, so each pair is compared, not just neighbours. Ranges are half
    // open: 1 to 3 and 3 to 4 pass, 1 to 3 and 2 to 4 throw.
    for (size_t i = 0; i < tables.size(); ++i)
        for (size_t j = i + 1; j < tables.size(); ++j)
            if (tables[i]->sector < tables[j]->endSector() && tables[j]->sector < tables[i]->endSector())
                throw std::invalid_argument(std::string(tables[i]->name) + " and " + tables[j]->name + " overlap");
}

// Cells back to back, one per VOB file that has sectors.
std::vector<Cell> cellsForFiles(const std::vector<uint32_t>& fileSectors)
{
    std::vector<Cell> cells;
    uint32_t first = 0;
    uint16_t vobId = 1;
    for (uint32_t sectors : fileSectors) {
        // An empty file has no last sector; the subtraction below would give one before its first.
        // Files of 524287, 0 and 1000 sectors give cells 0 to 524286 with VOB ID 1 and 524287 to
        // 525286 with VOB ID 2.
        if (sectors == 0) continue;
        cells.push_back(Cell{first, first + sectors - 1, vobId++, 1});
        first += sectors;
    }
    return cells;
}

std::vector<Cell> resolveCells(const CellTable& table, const std::vector<uint32_t>& fileSectors)
{
    // Explicit cells are used as they are, even an empty list. A claim of 1000 sectors becomes one
    // cell from 0 to 999, whatever the files hold. With neither, the cells follow the real file
    // sizes.
    if (table.claim && table.cells) throw std::invalid_argument("a cell table takes a claim or cells, not both");
    if (table.cells) return *table.cells;
    if (table.claim) return {Cell{0, *table.claim - 1}};
    return cellsForFiles(fileSectors);
}

Bytes cellTableBytes(const CellTable& table, const std::vector<uint32_t>& fileSectors)
{
    const std::vector<Cell> cells = resolveCells(table, fileSectors);
    // VOB_COUNT is the number of distinct VOB IDs, so two cells of the same VOB count once.
    std::set<uint16_t> vobIds;
    Bytes bytes(dvd::tableBytes(cells.size()), 0);
    for (size_t k = 0; k < cells.size(); ++k) {
        const uint64_t entry = dvd::cadt::FIRST_CELL + dvd::cadt::CELL_BYTES * k;
        poke16(bytes, entry + dvd::cadt::VOB_ID, cells[k].vobId);
        poke8(bytes, entry + dvd::cadt::CELL_ID, cells[k].cellId);
        poke32(bytes, entry + dvd::cadt::FIRST_SECTOR, cells[k].firstSector);
        poke32(bytes, entry + dvd::cadt::LAST_SECTOR, cells[k].lastSector);
        vobIds.insert(cells[k].vobId);
    }
    poke16(bytes, dvd::cadt::VOB_COUNT, static_cast<uint16_t>(vobIds.size()));
    // Offset of the last byte, counted from the table's start. A given end address changes what
    // the table says about its length, not the bytes it has.
    poke32(bytes, dvd::cadt::END_ADDRESS, table.endAddress.value_or(static_cast<uint32_t>(bytes.size() - 1)));
    return bytes;
}

Bytes titleSearchTableBytes(const std::vector<Title>& titles, const ExpectedLayout& layout)
{
    Bytes bytes(dvd::tableBytes(titles.size()), 0);
    poke16(bytes, dvd::ttsrpt::TT_NS, static_cast<uint16_t>(titles.size()));
    poke32(bytes, dvd::ttsrpt::END_ADDRESS, static_cast<uint32_t>(bytes.size() - 1));
    for (size_t i = 0; i < titles.size(); ++i) {
        const uint64_t entry = dvd::ttsrpt::FIRST_ENTRY + dvd::ttsrpt::ENTRY_BYTES * i;
        // The layout answers UNSET when it has no start for that title set; the entry then stores
        // 0 unless the title brings its own vtsSa.
        const uint32_t computedStart = layout.startOf(titles[i].vtsn);
        poke8(bytes, entry + dvd::ttsrpt::ANGLES, 1);
        poke16(bytes, entry + dvd::ttsrpt::CHAPTERS, 1);
        poke8(bytes, entry + dvd::ttsrpt::VTSN, titles[i].vtsn);
        poke8(bytes, entry + dvd::ttsrpt::VTS_TTN, titles[i].vtsTtn);
        poke32(bytes, entry + dvd::ttsrpt::VTS_SA,
               titles[i].vtsSa.value_or(computedStart == dvd::UNSET ? 0 : computedStart));
    }
    return bytes;
}

// One 32-bit field of the MAT: its byte offset in the IFO and the number stored there.
struct FieldValue {
    uint32_t offset;
    uint32_t value;
};

// The IFO image: MAT fields in sector 0, tables where they were placed; large
// enough for all of them until cutToIfoSize.
Bytes infoFileBytes(const DomainPlan& domain, const std::vector<FieldValue>& fields,
                    const std::vector<PlacedTable*>& tables, const char* identifier, const std::string& fileName)
{
    // Starts at 1 for the MAT, which takes sector 0 even when there are no tables.
    uint32_t needed = 1;
    for (const PlacedTable* table : tables) needed = std::max(needed, table->endSector());
    if (needed > domain.ifoSectors && !domain.allowTruncatedTables)
        throw std::invalid_argument(fileName + " needs " + std::to_string(needed) + " sectors for its tables, has " +
                                    std::to_string(domain.ifoSectors));

    // Sized for the larger of the tables and the planned IFO, so the copies below stay inside the
    // buffer. With 3 sectors needed and 2 planned, the image has 3 here and loses the last in
    // cutToIfoSize.
    Bytes ifo(uint64_t{std::max(needed, domain.ifoSectors)} * SECTOR_BYTES, 0);
    pokeBytes(ifo, 0, domain.identifier.value_or(identifier));
    for (const FieldValue& field : fields) poke32(ifo, field.offset, field.value);
    for (const PlacedTable* table : tables)
        std::copy(table->bytes.begin(), table->bytes.end(),
                  ifo.begin() + static_cast<std::ptrdiff_t>(uint64_t{table->sector} * SECTOR_BYTES));
    return ifo;
}

// infoFileBytes never returns fewer than ifoSectors, so this can only shorten, and does so just
// for plans that allow truncated tables.
void cutToIfoSize(const DomainPlan& domain, Bytes& ifo) { ifo.resize(uint64_t{domain.ifoSectors} * SECTOR_BYTES); }

// Takes its own copy of the finished IFO, so the changes stay in the backup. A longer BUP is
// padded with zeros, a shorter one is cut, and a separate identifier can make the two files
// differ.
Bytes backupBytes(const DomainPlan& domain, Bytes ifo)
{
    ifo.resize(uint64_t{domain.bupSectorCount()} * SECTOR_BYTES, 0);
    if (domain.bupIdentifier) pokeBytes(ifo, 0, *domain.bupIdentifier);
    return ifo;
}

std::vector<uint32_t> menuSectors(const DomainPlan& domain)
{
    // No files means no default cells, so a table without a menu VOB holds just what the plan
    // gives.
    if (!domain.menuVob) return {};
    return {domain.menuVob->sectorCount()};
}

// Customised cells are enough on their own, which allows a menu cell table in a set that has no
// menu VOB.
bool wantsMenuTable(const DomainPlan& domain) { return domain.menuVob || domain.menuCells.customised(); }

// Relies on image.vmg holding the names already. Tables are built and placed first, because the
// MAT fields store their sectors; the IFO is cut last and then copied for the backup.
void addVmg(const SetPlan& plan, const ExpectedLayout& layout, SetImage& image)
{
    const VmgPlan& vmg = plan.vmg;
    const VmgFields& stored = vmg.fields;
    if (plan.providerId.size() > dvd::vmgi::PVR_ID_BYTES)
        throw std::invalid_argument("provider ID longer than 32 bytes");

    const std::vector<Title> titles = plan.resolvedTitles();
    PlacedTable titleSearch{"TT_SRPT", titleSearchTableBytes(titles, layout), vmg.ttSrptSector};
    // Overwrites the count alone: the entries and the end address still match the real list of
    // titles.
    if (stored.ttNs) poke16(titleSearch.bytes, dvd::ttsrpt::TT_NS, *stored.ttNs);
    PlacedTable menuCells{"menu C_ADT", cellTableBytes(vmg.menuCells, menuSectors(vmg)), vmg.menuCells.sector};
    // The order decides the default places: the title table starts at sector 1 and the menu cells
    // follow it.
    std::vector<PlacedTable*> tables{&titleSearch};
    if (wantsMenuTable(vmg)) tables.push_back(&menuCells);
    placeTables(tables);

    // Each stored value wins over the computed one, and a menu part that is not there gets 0.
    const std::vector<FieldValue> fields{
        {dvd::vmgi::VMG_EA, stored.vmgEa.value_or(layout.vmg.endAddress)},
        {dvd::vmgi::VMGI_EA, stored.vmgiEa.value_or(layout.vmg.ifoEndAddress)},
        {dvd::vmgi::VMGM_VOBS_SA, stored.vmgmVobsSa.value_or(vmg.menuVob ? layout.vmg.menuVobStart : 0)},
        {dvd::vmgi::TT_SRPT_SA, stored.ttSrptSa.value_or(titleSearch.sector)},
        {dvd::vmgi::VMGM_C_ADT_SA, stored.vmgmCAdtSa.value_or(wantsMenuTable(vmg) ? menuCells.sector : 0)},
    };
    Bytes ifo = infoFileBytes(vmg, fields, tables, dvd::VMG_IDENTIFIER, image.vmg.ifo.string());
    poke16(ifo, dvd::vmgi::VTS_NS, stored.vtsNs.value_or(static_cast<uint16_t>(plan.titleSets.size())));
    pokeBytes(ifo, dvd::vmgi::PVR_ID, plan.providerId);
    cutToIfoSize(vmg, ifo);

    // The backup must be made before the move below, which empties ifo.
    image.infoFileBytes[image.vmg.bup.string()] = backupBytes(vmg, ifo);
    image.infoFileBytes[image.vmg.ifo.string()] = std::move(ifo);
    if (vmg.menuVob) image.vobSizes[image.vmg.menuVob->string()] = vmg.menuVob->byteCount();
}

// Works as addVmg does, with the title cell table first and always present. The names for title
// set t must be in image.titleSets beforehand.
void addTitleSet(const SetPlan& plan, unsigned t, const ExpectedLayout& layout, SetImage& image)
{
    const TitleSetPlan& vts = plan.titleSets[t - 1];
    const DomainFiles& files = image.titleSets[t - 1];
    // An absent set keeps its names in the image but gets no bytes or sizes, so no file is written
    // for it.
    if (!vts.present) return;
    const VtsFields& stored = vts.fields;
    const DomainLayout& laid = layout.titleSet(t);

    std::vector<uint32_t> titleSectors;
    for (const VobSize& vob : vts.titleVobs) titleSectors.push_back(vob.sectorCount());
    PlacedTable titleCells{"title C_ADT", cellTableBytes(vts.titleCells, titleSectors), vts.titleCells.sector};
    PlacedTable menuCells{"menu C_ADT", cellTableBytes(vts.menuCells, menuSectors(vts)), vts.menuCells.sector};
    std::vector<PlacedTable*> tables{&titleCells};
    if (wantsMenuTable(vts)) tables.push_back(&menuCells);
    placeTables(tables);

    const std::vector<FieldValue> fields{
        {dvd::vtsi::VTS_EA, stored.vtsEa.value_or(laid.endAddress)},
        {dvd::vtsi::VTSI_EA, stored.vtsiEa.value_or(laid.ifoEndAddress)},
        {dvd::vtsi::VTSM_VOBS_SA, stored.vtsmVobsSa.value_or(vts.menuVob ? laid.menuVobStart : 0)},
        {dvd::vtsi::VTSTT_VOBS_SA, stored.vtsttVobsSa.value_or(laid.titleVobStart)},
        {dvd::vtsi::VTSM_C_ADT_SA, stored.vtsmCAdtSa.value_or(wantsMenuTable(vts) ? menuCells.sector : 0)},
        {dvd::vtsi::VTS_C_ADT_SA, stored.vtsCAdtSa.value_or(titleCells.sector)},
    };
    Bytes ifo = infoFileBytes(vts, fields, tables, dvd::VTS_IDENTIFIER, files.ifo.string());
    cutToIfoSize(vts, ifo);

    image.infoFileBytes[files.bup.string()] = backupBytes(vts, ifo);
    image.infoFileBytes[files.ifo.string()] = std::move(ifo);
    // files.menuVob has a value here because vtsNames sets it from the same plan entry.
    if (vts.menuVob) image.vobSizes[files.menuVob->string()] = vts.menuVob->byteCount();
    for (size_t k = 0; k < vts.titleVobs.size(); ++k)
        image.vobSizes[files.titleVobs[k].string()] = vts.titleVobs[k].byteCount();
}

void writeSparseFile(const std::filesystem::path& path, uint64_t byteCount)
{
    // Creates the file, or empties an old one, before the resize: resizing alone would keep old
    // contents.
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    resizeFile(path, byteCount);
}

// Changes a copy, so the image keeps the bare names that its maps are keyed by.
DomainFiles inFolder(DomainFiles files, const std::filesystem::path& dir)
{
    files.ifo = dir / files.ifo;
    files.bup = dir / files.bup;
    if (files.menuVob) files.menuVob = dir / *files.menuVob;
    for (std::filesystem::path& vob : files.titleVobs) vob = dir / vob;
    return files;
}

} // namespace

std::vector<Title> SetPlan::resolvedTitles() const
{
    if (titles) return *titles;
    // The title set number is stored in a uint8_t, where 256 would wrap to 0. The limit applies to
    // default titles, one per title set.
    if (titleSets.size() > 255) throw std::invalid_argument("default titles need VTSN of 8 bits; list the titles");
    std::vector<Title> resolved;
    for (unsigned t = 1; t <= titleSets.size(); ++t)
        resolved.push_back(Title{static_cast<uint8_t>(t), 1, std::nullopt});
    return resolved;
}

// What is not passed in keeps the defaults of TitleSetPlan; callers can still change the result,
// as workedExample does.
TitleSetPlan titleSet(std::vector<VobSize> titleVobs, std::optional<VobSize> menuVob, uint32_t ifoSectors)
{
    TitleSetPlan plan;
    plan.titleVobs = std::move(titleVobs);
    plan.menuVob = menuVob;
    plan.ifoSectors = ifoSectors;
    return plan;
}

// Holds a place in titleSets so that later sets keep their numbers: an absent second entry leaves
// the third as VTS_03.
TitleSetPlan absentTitleSet()
{
    TitleSetPlan plan;
    plan.present = false;
    return plan;
}

SetPlan workedExample()
{
    SetPlan plan;
    plan.vmg.ifoSectors = 12;
    plan.vmg.menuVob = VobSize(100);
    plan.titleSets = {titleSet({524287, 1000}, std::nullopt, 20)};
    // These stored values replace the computed ones: the title VOBs are said to start at 22,
    // though the IFO has 20 sectors, and the title entry below stores 130 as its title set's
    // start.
    plan.titleSets[0].fields.vtsttVobsSa = 22;
    plan.titleSets[0].fields.vtsEa = 525330;
    plan.titles = std::vector<Title>{{1, 1, 130}};
    return plan;
}

// Lists each IFO directly before its BUP, VMG first, and leaves out absent title sets.
std::vector<std::filesystem::path> SetFiles::infoFiles() const
{
    std::vector<std::filesystem::path> files{vmg.ifo, vmg.bup};
    for (const DomainFiles& vts : titleSets) {
        if (!vts.present) continue;
        files.push_back(vts.ifo);
        files.push_back(vts.bup);
    }
    return files;
}

namespace {

// A navigation pack at each cell's first sector, as the IFO's cell tables give them.
void writeDomainPacks(const SetImage& image, const DomainFiles& names, const DomainFiles& files, uint32_t menuCells,
                      std::optional<uint32_t> titleCells)
{
    // names are the bare names that find the bytes in the image, files the same entries with their
    // folder. A domain with no IFO bytes has no cell table to read.
    if (!files.present || image.infoFileBytes.count(names.ifo.string()) == 0) return;
    const Bytes& ifo = image.bytesOf(names.ifo);
    if (files.menuVob && std::filesystem::exists(*files.menuVob))
        writeCellPacks({*files.menuVob}, cellFirstSectors(ifo, menuCells));
    // writeCellPacks asks for the size of each file, which throws for a missing one, so those are
    // dropped first.
    std::vector<std::filesystem::path> titleVobs;
    for (const std::filesystem::path& vob : files.titleVobs)
        if (std::filesystem::exists(vob)) titleVobs.push_back(vob);
    if (titleCells) writeCellPacks(titleVobs, cellFirstSectors(ifo, *titleCells));
}

} // namespace

SetImage buildImage(const SetPlan& plan)
{
    const ExpectedLayout layout = expectedLayout(plan);
    SetImage image;
    // Names come first: addVmg and addTitleSet read them from the image to key what they add.
    image.vmg = vmgNames(plan);
    for (unsigned t = 1; t <= plan.titleSets.size(); ++t) image.titleSets.push_back(vtsNames(plan, t));
    addVmg(plan, layout, image);
    for (unsigned t = 1; t <= plan.titleSets.size(); ++t) addTitleSet(plan, t, layout, image);
    return image;
}

BuiltSet writeImage(const SetImage& image, const std::filesystem::path& dir)
{
    std::filesystem::create_directories(dir);
    // VOB files get their full size before any pack is written, since the packs go to offsets
    // found from the file sizes.
    for (const auto& [name, bytes] : image.infoFileBytes) writeFileBytes(dir / name, bytes);
    for (const auto& [name, size] : image.vobSizes) writeSparseFile(dir / name, size);

    BuiltSet set;
    set.dir = dir;
    set.vmg = inFolder(image.vmg, dir);
    for (const DomainFiles& vts : image.titleSets) set.titleSets.push_back(inFolder(vts, dir));
    // The VMG has a menu VOB at most, so there is no title cell table to follow.
    writeDomainPacks(image, image.vmg, set.vmg, dvd::vmgi::VMGM_C_ADT_SA, std::nullopt);
    for (size_t t = 0; t < image.titleSets.size(); ++t)
        writeDomainPacks(image, image.titleSets[t], set.titleSets[t], dvd::vtsi::VTSM_C_ADT_SA,
                         dvd::vtsi::VTS_C_ADT_SA);
    return set;
}

// For tests that need no change between the two stages; others can alter the image from buildImage
// before writeImage.
BuiltSet build(const SetPlan& plan, const std::filesystem::path& dir) { return writeImage(buildImage(plan), dir); }

} // namespace ploverdane_test
