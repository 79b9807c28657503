#include "judge/player_walk.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_set>

#include "base/big_endian.h"
#include "base/screen_numbers.h"
#include "judge/navigation_fields.h"
#include "judge/navigation_pack.h"

namespace ploverdane_cli {
namespace {

namespace nav = navigation;

constexpr unsigned MAX_TITLE_SETS = 99;
constexpr unsigned MAX_TITLE_VOBS = 9;
// Beyond these, only a finding of a kind not yet listed is kept: a damaged
// set can hold a million bad cells, and the verdict needs one of each kind.
constexpr size_t MAX_LISTED_FINDINGS = 1000;

// The names of the fields the walk follows, in the Video Manager or in a
// title set.
struct DomainNames {
    const char* identifier;
    const char* endName;      // VMG_EA, VTS_EA
    const char* infoEndName;  // VMGI_EA, VTSI_EA
    const char* menuVobName;  // VMGM_VOBS_SA, VTSM_VOBS_SA
    const char* titleVobName; // VTSTT_VOBS_SA, or none
};

constexpr DomainNames VMG_NAMES{nav::VMG_IDENTIFIER, "VMG_EA", "VMGI_EA", "VMGM_VOBS_SA", nullptr};
constexpr DomainNames VTS_NAMES{nav::VTS_IDENTIFIER, "VTS_EA", "VTSI_EA", "VTSM_VOBS_SA", "VTSTT_VOBS_SA"};

std::string domainName(unsigned titleSet)
{
    return titleSet == 0 ? std::string("the Video Manager") : "title set " + std::to_string(titleSet);
}

// One VOBS: where it starts on the disc and how long it is.
struct Vobs {
    uint64_t start;
    uint64_t sectors;
    bool menu;
    std::string firstFile;
};

// A table in an IFO file: its byte offset, when it lies inside the file.
std::optional<size_t> tableAt(const SectorBytes& ifo, size_t sectorField)
{
    const uint64_t sector = bigEndian32At(ifo, sectorField);
    const uint64_t offset = sector * SECTOR_BYTES;
    if (sector == 0 || offset + nav::C_ADT_FIRST_CELL_OFFSET > ifo.size()) return std::nullopt;
    return static_cast<size_t>(offset);
}

// Where the tables of one VOBS are: its cells, its VOBU map and its
// program chains (by language unit for the menus).
struct VobsTables {
    size_t cellsField;
    size_t mapField;
    size_t programChainsField;
    bool byLanguage;
};

// The byte offset `from` + `offset` when `bytes` bytes from there lie
// inside the file.
std::optional<size_t> inside(const SectorBytes& ifo, size_t from, uint64_t offset, uint64_t bytes)
{
    const uint64_t at = uint64_t{from} + offset;
    if (at + bytes > ifo.size()) return std::nullopt;
    return static_cast<size_t>(at);
}

// How many entries of entryBytes a table claims from first on, bounded by
// the file's bytes.
size_t entriesOf(const SectorBytes& ifo, size_t table, uint32_t lastByte, size_t first, size_t entryBytes)
{
    const uint64_t claimedBytes = uint64_t{lastByte} + 1;
    const size_t claimed = claimedBytes >= first ? static_cast<size_t>((claimedBytes - first) / entryBytes) : 0;
    return std::min(claimed, (ifo.size() - table - first) / entryBytes);
}

// The offsets of one kind of entry already followed in one IFO file. A
// damaged file can point any number of language units, search pointers or
// program chains at the same bytes; each is followed once, so that the walk
// stays linear in the file's size.
class Followed {
public:
    // Whether the offset is followed for the first time.
    bool first(size_t offset) { return seen_.insert(offset).second; }

private:
    // Only the offsets followed: a VOBS's tables point at a handful, and a
    // bit for each byte of the file was most of a check's walk.
    std::unordered_set<size_t> seen_;
};

// What the program chains of one VOBS have followed.
struct ChainsFollowed {
    Followed tables;   // PGCIT
    Followed pointers; // PGCI_SRP
    Followed chains;   // PGC
    Followed cells;    // C_PBI
};

class Walk {
public:
    explicit Walk(const SetModel& model)
        : files_(model.files), source_(*model.source), disc_(model.discWords), vmgStart_(files_.at(ifoName(0)).sector)
    {
    }

    std::vector<PlayerFinding> run()
    {
        walkBoth(0);
        for (unsigned titleSet = 1; titleSet <= MAX_TITLE_SETS; ++titleSet)
            if (files_.count(ifoName(titleSet)) != 0) walkBoth(titleSet);
        if (unlisted_ != 0) findings_.back().text += " (and " + screenNumber(unlisted_) + " more findings, not listed)";
        return std::move(findings_);
    }

private:
    // The IFO file's addresses, then the BUP's copies of them where they
    // tell the player something else.
    void walkBoth(unsigned titleSet)
    {
        prefix_.clear();
        walkDomain(titleSet, source_.navigationBytes(ifoName(titleSet)));
        if (files_.count(bupName(titleSet)) == 0) return;
        prefix_ = bupName(titleSet) + ": ";
        walkDomain(titleSet, source_.navigationBytes(bupName(titleSet)));
    }

    void walkDomain(unsigned titleSet, const SectorBytes& ifo)
    {
        const DomainNames& names = titleSet == 0 ? VMG_NAMES : VTS_NAMES;
        const FilePlace& start = files_.at(ifoName(titleSet));
        if (ifo.size() < nav::IDENTIFIER_BYTES ||
            std::memcmp(ifo.data(), names.identifier, nav::IDENTIFIER_BYTES) != 0) {
            PlayerFinding finding = found(PlayerFindingKind::NO_IDENTIFIER, titleSet,
                                          fileOfWalk(titleSet) + " does not begin with " + names.identifier);
            finding.file = fileOfWalk(titleSet);
            add(std::move(finding));
            return;
        }
        checkInfoEnd(titleSet, start, bigEndian32At(ifo, nav::INFO_EA_SECTOR_OFFSET), names.infoEndName);
        checkBup(titleSet, start, bigEndian32At(ifo, nav::EA_SECTOR_OFFSET), names.endName);
        if (const std::optional<Vobs> menu =
                placedFile(titleSet, names.menuVobName, start, bigEndian32At(ifo, nav::MENU_VOBS_SECTOR_OFFSET),
                           vobName(titleSet, 0), true))
            checkVobs(titleSet, ifo,
                      {nav::MENU_C_ADT_SECTOR_OFFSET, nav::MENU_VOBU_ADMAP_SECTOR_OFFSET,
                       titleSet == 0 ? nav::MENU_PGCI_UT_SECTOR_OFFSET_VMG : nav::MENU_PGCI_UT_SECTOR_OFFSET_VTS, true},
                      *menu);
        if (titleSet == 0) {
            checkTitles(ifo);
            return;
        }
        if (files_.count(vobName(titleSet, 1)) == 0) {
            add(found(PlayerFindingKind::NO_FILE, titleSet,
                      domainName(titleSet) + " has no " + vobName(titleSet, 1) + " in " + disc_));
            return;
        }
        std::optional<Vobs> titles =
            placedFile(titleSet, names.titleVobName, start, bigEndian32At(ifo, nav::VTSTT_VOBS_SECTOR_OFFSET),
                       vobName(titleSet, 1), false);
        const uint64_t vobsSectors = checkBackToBack(titleSet);
        if (titles) {
            titles->sectors = vobsSectors;
            checkVobs(
                titleSet, ifo,
                {nav::VTS_C_ADT_SECTOR_OFFSET, nav::VTS_VOBU_ADMAP_SECTOR_OFFSET, nav::VTS_PGCIT_SECTOR_OFFSET, false},
                *titles);
        }
    }

    std::string fileOfWalk(unsigned titleSet) const { return prefix_.empty() ? ifoName(titleSet) : bupName(titleSet); }

    // VMGI_EA and VTSI_EA give the IFO file's last sector: a player reads
    // the file's tables up to there.
    void checkInfoEnd(unsigned titleSet, const FilePlace& start, uint32_t endSector, const char* endName)
    {
        const uint64_t recorded = start.sector + endSector;
        const uint64_t last = start.sector + std::max<uint64_t>(start.sectors(), 1) - 1;
        if (recorded == last) return;
        PlayerFinding finding = found(PlayerFindingKind::NOT_AT_ADDRESS, titleSet,
                                      std::string(endName) + " ends " + ifoName(titleSet) + " at " +
                                          sectorText(recorded) + "; " + disc_ + " ends it at " + sectorText(last));
        finding.file = ifoName(titleSet);
        finding.field = endName;
        finding.sector = relative(recorded);
        finding.found = relative(last);
        add(std::move(finding));
    }

    // A BUP takes the last sectors of its domain, up to VMG_EA or VTS_EA.
    void checkBup(unsigned titleSet, const FilePlace& start, uint32_t endSector, const char* endName)
    {
        const auto bup = files_.find(bupName(titleSet));
        if (bup == files_.end()) return;
        if (bup->second.sector < start.sector) {
            add(found(PlayerFindingKind::BUP_BEFORE_IFO, titleSet,
                      bupName(titleSet) + " lies before " + ifoName(titleSet)));
            return;
        }
        const uint64_t expected =
            start.sector + uint64_t{endSector} + 1 - std::min<uint64_t>(bup->second.sectors(), uint64_t{endSector} + 1);
        if (uint64_t{endSector} + 1 >= bup->second.sectors() && bup->second.sector == expected) return;
        PlayerFinding finding =
            found(PlayerFindingKind::NOT_AT_ADDRESS, titleSet,
                  std::string(endName) + " puts " + bupName(titleSet) + " at " + sectorText(expected) + "; " + disc_ +
                      " puts it at " + sectorText(bup->second.sector));
        finding.file = bupName(titleSet);
        finding.field = endName;
        finding.sector = relative(expected);
        finding.found = relative(bup->second.sector);
        add(std::move(finding));
    }

    // A VOB file that a start address field points at: its VOBS where the
    // file lies; none when there is no such file or no menu.
    std::optional<Vobs> placedFile(unsigned titleSet, const char* field, const FilePlace& start, uint32_t address,
                                   const std::string& name, bool menu)
    {
        if (address == 0 && menu) return std::nullopt; // no menu
        const uint64_t expected = start.sector + address;
        const auto file = files_.find(name);
        PlayerFinding finding = found(PlayerFindingKind::NOT_AT_ADDRESS, titleSet, "");
        finding.file = name;
        finding.field = field;
        finding.sector = relative(expected);
        if (file == files_.end()) {
            finding.kind = PlayerFindingKind::NO_FILE;
            finding.text =
                std::string(field) + " puts " + name + " at " + sectorText(expected) + "; " + disc_ + " has no " + name;
            add(std::move(finding));
            return std::nullopt;
        }
        if (file->second.sector == expected) return Vobs{expected, file->second.sectors(), menu, name};
        finding.found = relative(file->second.sector);
        finding.text = std::string(field) + " puts " + name + " at " + sectorText(expected) + "; " + disc_ +
            " puts it at " + sectorText(file->second.sector);
        add(std::move(finding));
        // Its cells are still walked where the file lies, which is where a
        // fix of the address puts it: damage behind a stale address is
        // damage no fix mends.
        return Vobs{file->second.sector, file->second.sectors(), menu, name};
    }

    // Title VOB files 1 to 9 one after another; their sectors in all.
    uint64_t checkBackToBack(unsigned titleSet)
    {
        uint64_t sectors = 0;
        for (unsigned number = 1; number <= MAX_TITLE_VOBS; ++number) {
            const auto file = files_.find(vobName(titleSet, number));
            if (file == files_.end()) break;
            sectors += file->second.sectors();
            const auto next = files_.find(vobName(titleSet, number + 1));
            if (number == MAX_TITLE_VOBS || next == files_.end()) break;
            const uint64_t end = file->second.sector + file->second.sectors();
            if (next->second.sector == end) continue;
            const std::string pair = vobName(titleSet, number) + " and " + vobName(titleSet, number + 1);
            PlayerFinding finding =
                found(PlayerFindingKind::VOBS_APART, titleSet,
                      next->second.sector > end ? pair + " are " + sectorCount(next->second.sector - end) + " apart"
                                                : pair + " overlap by " + sectorCount(end - next->second.sector));
            finding.file = vobName(titleSet, number + 1);
            finding.sector = relative(end);
            finding.found = relative(next->second.sector);
            add(std::move(finding));
        }
        return sectors;
    }

    // Each title: in a title set VIDEO_TS.IFO lists, among that title
    // set's titles, starting where its IFO file lies.
    void checkTitles(const SectorBytes& vmg)
    {
        const std::optional<size_t> table = tableAt(vmg, nav::TT_SRPT_SECTOR_OFFSET);
        if (!table) return;
        const unsigned titleSets = bigEndian16At(vmg, nav::VTS_NS_COUNT_OFFSET);
        const size_t count = std::min<size_t>(bigEndian16At(vmg, *table + nav::TT_NS_COUNT_OFFSET),
                                              (vmg.size() - *table - nav::TT_SRP_FIRST_OFFSET) / nav::TT_SRP_BYTES);
        for (size_t index = 0; index < count; ++index) {
            const size_t entry = *table + nav::TT_SRP_FIRST_OFFSET + nav::TT_SRP_BYTES * index;
            checkTitle(static_cast<unsigned>(index + 1), vmg[entry + nav::TT_SRP_VTSN_OFFSET],
                       vmg[entry + nav::TT_SRP_VTS_TTN_OFFSET],
                       bigEndian32At(vmg, entry + nav::TT_SRP_VTS_SA_SECTOR_OFFSET), titleSets);
        }
    }

    void checkTitle(unsigned title, unsigned titleSet, unsigned titleInSet, uint32_t startSector, unsigned titleSets)
    {
        const std::string named = "title " + std::to_string(title);
        PlayerFinding finding = found(PlayerFindingKind::NO_TITLE_SET, titleSet, "");
        finding.title = title;
        finding.field = "VTSN";
        finding.file = ifoName(0);
        if (titleSet == 0 || titleSet > titleSets) {
            finding.text = titleSet == 0 ? named + " is in title set 0, which no player can play"
                                         : named + " is in title set " + std::to_string(titleSet) + ", which " +
                    ifoName(0) + " does not list (" + std::to_string(titleSets) + " title sets)";
            add(std::move(finding));
            return;
        }
        const auto ifo = files_.find(ifoName(titleSet));
        if (ifo != files_.end()) checkTitleInSet(title, titleSet, titleInSet);
        const uint64_t expected = vmgStart_ + startSector;
        if (ifo != files_.end() && ifo->second.sector == expected) return;
        finding.kind = PlayerFindingKind::NOT_AT_ADDRESS;
        finding.field = "VTS_SA";
        finding.file = ifoName(titleSet);
        finding.sector = int64_t{startSector};
        const std::string points = named + " points at " + sectorText(expected);
        if (ifo == files_.end()) {
            finding.kind = PlayerFindingKind::NO_FILE;
            finding.text = points + "; " + disc_ + " has no " + ifoName(titleSet);
        } else {
            finding.found = relative(ifo->second.sector);
            finding.text =
                points + "; " + disc_ + " puts " + ifoName(titleSet) + " at " + sectorText(ifo->second.sector);
        }
        add(std::move(finding));
    }

    // VTS_TTN counts the title set's own titles, as its part-of-title table
    // lists them (a set without that table lists none to check against).
    void checkTitleInSet(unsigned title, unsigned titleSet, unsigned titleInSet)
    {
        const SectorBytes& vts = source_.navigationBytes(ifoName(titleSet));
        const std::optional<size_t> table = tableAt(vts, nav::VTS_PTT_SRPT_SECTOR_OFFSET);
        if (!table) return;
        const unsigned titles = bigEndian16At(vts, *table + nav::VTS_TTU_NS_COUNT_OFFSET);
        if (titleInSet >= 1 && titleInSet <= titles) return;
        PlayerFinding finding =
            found(PlayerFindingKind::NO_TITLE_IN_SET, titleSet,
                  "title " + std::to_string(title) + " is title " + std::to_string(titleInSet) + " of " +
                      domainName(titleSet) + ", which has " + std::to_string(titles) + " titles");
        finding.title = title;
        finding.field = "VTS_TTN";
        finding.file = ifoName(0);
        add(std::move(finding));
    }

    void checkVobs(unsigned titleSet, const SectorBytes& ifo, const VobsTables& tables, const Vobs& vobs)
    {
        checkCells(titleSet, ifo, tables.cellsField, vobs);
        checkVobuMap(titleSet, ifo, tables.mapField, vobs);
        checkProgramChains(titleSet, ifo, tables, vobs);
    }

    // Each program chain plays its cells from their first sector to their
    // last, inside the VOBS; the first holds the navigation pack of that
    // sector, as a cell's start in the cell table does.
    void checkProgramChains(unsigned titleSet, const SectorBytes& ifo, const VobsTables& tables, const Vobs& vobs)
    {
        const std::optional<size_t> table = tableAt(ifo, tables.programChainsField);
        if (!table) return;
        ChainsFollowed followed;
        if (!tables.byLanguage) {
            checkProgramChainTable(titleSet, ifo, *table, vobs, followed);
            return;
        }
        const unsigned units = bigEndian16At(ifo, *table + nav::PGCI_UT_LU_NS_COUNT_OFFSET);
        for (unsigned unit = 0; unit < units; ++unit) {
            const std::optional<size_t> entry = inside(
                ifo, *table, nav::PGCI_UT_FIRST_LU_OFFSET + nav::PGCI_LU_BYTES * uint64_t{unit}, nav::PGCI_LU_BYTES);
            if (!entry) return;
            const std::optional<size_t> pgcit = inside(
                ifo, *table, bigEndian32At(ifo, *entry + nav::PGCI_LU_START_BYTES_OFFSET), nav::PGCIT_FIRST_SRP_OFFSET);
            if (pgcit && followed.tables.first(*pgcit)) checkProgramChainTable(titleSet, ifo, *pgcit, vobs, followed);
        }
    }

    // A search pointer or a cell already followed means these bytes were
    // walked as part of another table or chain: the rest of them too.
    void checkProgramChainTable(unsigned titleSet, const SectorBytes& ifo, size_t pgcit, const Vobs& vobs,
                                ChainsFollowed& followed)
    {
        const unsigned chains = bigEndian16At(ifo, pgcit + nav::PGCIT_PGC_NS_COUNT_OFFSET);
        for (unsigned chain = 0; chain < chains; ++chain) {
            const std::optional<size_t> entry = inside(
                ifo, pgcit, nav::PGCIT_FIRST_SRP_OFFSET + nav::PGCI_SRP_BYTES * uint64_t{chain}, nav::PGCI_SRP_BYTES);
            if (!entry || !followed.pointers.first(*entry)) return;
            const std::optional<size_t> pgc =
                inside(ifo, pgcit, bigEndian32At(ifo, *entry + nav::PGCI_SRP_START_BYTES_OFFSET),
                       nav::PGC_C_PBIT_START_BYTES_OFFSET + 2);
            if (pgc && followed.chains.first(*pgc))
                checkProgramChain(titleSet, ifo, *pgc, chain + 1, vobs, followed.cells);
        }
    }

    void checkProgramChain(unsigned titleSet, const SectorBytes& ifo, size_t pgc, unsigned chain, const Vobs& vobs,
                           Followed& followedCells)
    {
        const unsigned cells = ifo[pgc + nav::PGC_CELL_NS_COUNT_OFFSET];
        const uint64_t playback = bigEndian16At(ifo, pgc + nav::PGC_C_PBIT_START_BYTES_OFFSET);
        for (unsigned cell = 0; cell < cells; ++cell) {
            const std::optional<size_t> entry =
                inside(ifo, pgc, playback + nav::C_PBI_BYTES * uint64_t{cell}, nav::C_PBI_BYTES);
            if (!entry || !followedCells.first(*entry)) return;
            const uint32_t first = bigEndian32At(ifo, *entry + nav::C_PBI_FIRST_SECTOR_OFFSET);
            const uint32_t last = bigEndian32At(ifo, *entry + nav::C_PBI_LAST_SECTOR_OFFSET);
            const auto name = [&] {
                return std::string("program chain ") + std::to_string(chain) + " of " +
                    (vobs.menu ? "the menus of " : "") + domainName(titleSet) + " plays cell " +
                    std::to_string(cell + 1) + " from sector " + screenNumber(first) + " of its VOBS";
            };
            const bool past = last >= vobs.sectors && first < vobs.sectors;
            if (!past && checkCellStart(titleSet, cell + 1, first, vobs, name)) continue;
            if (past) {
                PlayerFinding finding = cellFinding(PlayerFindingKind::PAST_END, titleSet, cell + 1, first, vobs);
                finding.text =
                    name() + " to sector " + screenNumber(last) + ", past its end (" + sectorCount(vobs.sectors) + ")";
                add(std::move(finding));
            }
            return; // one finding a program chain: its cells are the authoring tool's
        }
    }

    // The first sector of every cell holds the navigation pack of that
    // sector, counted from the start of its VOBS as the cell table counts.
    void checkCells(unsigned titleSet, const SectorBytes& ifo, size_t cellsField, const Vobs& vobs)
    {
        const std::optional<size_t> table = tableAt(ifo, cellsField);
        if (!table) return;
        const size_t count = entriesOf(ifo, *table, bigEndian32At(ifo, *table + nav::C_ADT_LAST_BYTE_OFFSET),
                                       nav::C_ADT_FIRST_CELL_OFFSET, nav::C_ADT_CELL_BYTES);
        for (size_t index = 0; index < count; ++index) {
            const size_t entry = *table + nav::C_ADT_FIRST_CELL_OFFSET + nav::C_ADT_CELL_BYTES * index;
            checkCell(titleSet, static_cast<unsigned>(index + 1),
                      bigEndian32At(ifo, entry + nav::CELL_FIRST_SECTOR_OFFSET), vobs);
        }
    }

    void checkCell(unsigned titleSet, unsigned cell, uint32_t firstSector, const Vobs& vobs)
    {
        checkCellStart(titleSet, cell, firstSector, vobs, [&] {
            return std::string(vobs.menu ? "menu cell " : "cell ") + std::to_string(cell) + " of " +
                domainName(titleSet) + " starts at sector " + screenNumber(firstSector) + " of its VOBS";
        });
    }

    PlayerFinding cellFinding(PlayerFindingKind kind, unsigned titleSet, unsigned cell, uint32_t firstSector,
                              const Vobs& vobs) const
    {
        PlayerFinding finding = found(kind, titleSet, "");
        finding.cell = cell;
        finding.menu = vobs.menu;
        finding.file = vobs.firstFile;
        finding.sector = int64_t{firstSector};
        return finding;
    }

    // Whether the sector holds its own navigation pack; a finding named
    // name() when it does not. The words are made only for a finding: a
    // set holds hundreds of cells that play.
    template <class Name>
    bool checkCellStart(unsigned titleSet, unsigned cell, uint32_t firstSector, const Vobs& vobs, const Name& name)
    {
        const std::optional<std::optional<uint32_t>> pack =
            firstSector < vobs.sectors ? packAt(vobs.start + firstSector) : std::nullopt;
        if (pack && *pack && **pack == firstSector) return true;
        PlayerFinding finding = cellFinding(PlayerFindingKind::PAST_END, titleSet, cell, firstSector, vobs);
        if (!pack) {
            finding.text = firstSector >= vobs.sectors ? name() + ", past its end (" + sectorCount(vobs.sectors) + ")"
                                                       : name() + ", past the end of " + disc_;
            add(std::move(finding));
            return false;
        }
        finding.kind = *pack ? PlayerFindingKind::OTHER_NAVIGATION_PACK : PlayerFindingKind::NO_NAVIGATION_PACK;
        if (*pack) finding.found = int64_t{**pack};
        finding.text = *pack
            ? name() + ", where " + disc_ + " holds the navigation pack of sector " + screenNumber(**pack)
            : name() + ", where " + disc_ + " holds no navigation pack";
        add(std::move(finding));
        return false;
    }

    // The VOBU address map: each VOBU's first sector, inside the VOBS and
    // ascending. Nothing is read from the VOBS for it.
    void checkVobuMap(unsigned titleSet, const SectorBytes& ifo, size_t mapField, const Vobs& vobs)
    {
        const std::optional<size_t> table = tableAt(ifo, mapField);
        if (!table) return;
        const size_t count = entriesOf(ifo, *table, bigEndian32At(ifo, *table + nav::VOBU_ADMAP_LAST_BYTE_OFFSET),
                                       nav::VOBU_ADMAP_FIRST_ENTRY_OFFSET, nav::VOBU_ADMAP_ENTRY_BYTES);
        const std::string map =
            std::string("the VOBU address map of ") + (vobs.menu ? "the menus of " : "") + domainName(titleSet);
        std::optional<uint32_t> previous;
        for (size_t index = 0; index < count; ++index) {
            const uint32_t sector =
                bigEndian32At(ifo, *table + nav::VOBU_ADMAP_FIRST_ENTRY_OFFSET + nav::VOBU_ADMAP_ENTRY_BYTES * index);
            const bool outside = sector >= vobs.sectors;
            if (!outside && (!previous || sector > *previous)) {
                previous = sector;
                continue;
            }
            PlayerFinding finding = found(
                outside ? PlayerFindingKind::VOBU_MAP_OUTSIDE : PlayerFindingKind::VOBU_MAP_NOT_ASCENDING, titleSet,
                map + " gives sector " + screenNumber(sector) +
                    (outside ? ", past its VOBS's end (" + sectorCount(vobs.sectors) + ")"
                             : ", not after the VOBU before it (" + screenNumber(*previous) + ")"));
            finding.file = vobs.firstFile;
            finding.menu = vobs.menu;
            finding.sector = int64_t{sector};
            add(std::move(finding));
            return; // one is enough: the map is the authoring tool's
        }
    }

    // none: past the disc's end; a sector without a navigation pack gives
    // an empty one.
    std::optional<std::optional<uint32_t>> packAt(uint64_t sector)
    {
        if (const auto known = packs_.find(sector); known != packs_.end()) return known->second;
        const std::optional<SectorBytes> bytes = source_.sectorAt(sector);
        if (!bytes) return packs_[sector] = std::nullopt;
        return packs_[sector] = navigationPackSector(bytes->data());
    }

    PlayerFinding found(PlayerFindingKind kind, unsigned titleSet, std::string text) const
    {
        PlayerFinding finding{kind, std::move(text)};
        finding.titleSet = titleSet;
        return finding;
    }

    // What a finding says, apart from its words: a BUP's copy tells the
    // player something new only where its finding differs from the IFO
    // file's in one of these.
    using FindingParts = std::tuple<PlayerFindingKind, std::optional<std::string>, std::optional<std::string>,
                                    std::optional<unsigned>, std::optional<unsigned>, std::optional<unsigned>, bool,
                                    std::optional<int64_t>, std::optional<int64_t>>;

    static FindingParts partsOf(const PlayerFinding& finding)
    {
        return {finding.kind, finding.file, finding.field,  finding.titleSet, finding.title,
                finding.cell, finding.menu, finding.sector, finding.found};
    }

    void add(PlayerFinding finding)
    {
        if (prefix_.empty()) {
            ifoFound_.insert(partsOf(finding));
        } else {
            if (ifoFound_.count(partsOf(finding)) != 0) return;
            const std::string bup = bupName(finding.titleSet.value_or(0));
            if (finding.text.compare(0, bup.size(), bup) != 0) finding.text = prefix_ + finding.text;
            finding.file = bup;
        }
        const bool newKind = kindsListed_.insert(finding.kind).second;
        if (findings_.size() >= MAX_LISTED_FINDINGS && !newKind) {
            ++unlisted_;
            return;
        }
        findings_.push_back(std::move(finding));
    }

    int64_t relative(uint64_t sector) const { return static_cast<int64_t>(sector) - static_cast<int64_t>(vmgStart_); }

    std::string sectorText(uint64_t sector) const
    {
        const int64_t counted = relative(sector);
        if (counted >= 0) return "sector " + screenNumber(static_cast<uint64_t>(counted));
        return sectorCount(static_cast<uint64_t>(-counted)) + " before " + ifoName(0);
    }

    const FilePlaces& files_;
    SetSource& source_;
    std::string disc_;
    uint64_t vmgStart_;
    std::string prefix_; // the BUP's name while its copy is walked
    std::vector<PlayerFinding> findings_;
    std::set<PlayerFindingKind> kindsListed_;
    uint64_t unlisted_ = 0;
    std::set<FindingParts> ifoFound_; // what the IFO files' walks found
    std::map<uint64_t, std::optional<std::optional<uint32_t>>> packs_;
};

} // namespace

std::vector<PlayerFinding> walkPlayerView(const SetModel& model) { return Walk(model).run(); }

} // namespace ploverdane_cli
