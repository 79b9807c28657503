/*
 * Follows the addresses in the IFO files, and then in their BUP copies, into the image and gathers
 * a finding wherever something else lies there. Walk::run takes the Video Manager first, then each
 * title set that has an IFO file. For each, walkDomain checks the identifier, the place of the
 * BUP, the menu and title VOB files and the first sector of the cells. Findings pass through add,
 * which relies on the IFO file being walked before its BUP: a text already said is dropped. A file
 * that cannot be read throws out of the walk, and no findings are returned.
 */
#include "image/player_walk.h"

#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "base/big_endian.h"
#include "image/navigation_pack.h"
#include "screen/screen_numbers.h"

namespace ploverdane_cli {
namespace {

constexpr size_t IDENTIFIER_BYTES = 12;
constexpr unsigned MAX_TITLE_VOBS = 9;

// The fields of VMGI_MAT and VTSI_MAT the walk follows, by byte offset.
struct DomainFields {
    const char* identifier;
    const char* endName;     // VMG_EA, VTS_EA
    const char* menuVobName; // VMGM_VOBS_SA, VTSM_VOBS_SA
    const char* titleVobName; // VTSTT_VOBS_SA, or none
    const char* menuCellsName;
    const char* titleCellsName;
};

constexpr size_t END = 0x0C;
constexpr size_t INFO_END = 0x1C;
constexpr size_t MENU_VOBS = 0xC0;
constexpr size_t TITLE_VOBS = 0xC4; // the VMG's title search pointer table there
constexpr size_t MENU_CELLS = 0xD8;
constexpr size_t TITLE_CELLS = 0xE0;

// The Video Manager has no title VOBS, hence the null names; walkDomain returns before it would
// use them for title set 0.
constexpr DomainFields VMG_FIELDS{"DVDVIDEO-VMG", "VMG_EA", "VMGM_VOBS_SA", nullptr, "VMGM_C_ADT", nullptr};
constexpr DomainFields VTS_FIELDS{"DVDVIDEO-VTS", "VTS_EA", "VTSM_VOBS_SA", "VTSTT_VOBS_SA", "VTSM_C_ADT",
                                  "VTS_C_ADT"};


// Title set 0 stands for the Video Manager throughout the walk.
std::string domainName(unsigned titleSet)
{
    return titleSet == 0 ? std::string("the Video Manager") : "title set " + std::to_string(titleSet);
}

// One VOBS: where it starts in the image and how long it is.
struct Vobs {
    uint64_t start;
    uint64_t sectors;
    bool menu;
};

class Walk {
public:
    // Throws std::out_of_range when files has no entry for the Video Manager's IFO file. The three
    // arguments are kept by reference and must outlive the walk.
    Walk(DiscImage& image, const ImageFiles& files, NavigationFiles& navigation)
        : image_(image), files_(files), navigation_(navigation), vmgStart_(files.at(ifoName(0)).sector)
    {
    }

    std::vector<ImageFinding> run()
    {
        walkBoth(0);
        for (unsigned titleSet = 1; titleSet <= 99; ++titleSet)
            if (files_.count(ifoName(titleSet)) != 0) walkBoth(titleSet);
        // The findings are moved out, so a Walk is good for one run.
        return std::move(findings_);
    }

private:
    // The IFO file's addresses, then the BUP's copies of them where they
    // tell the player something else.
    void walkBoth(unsigned titleSet)
    {
        // Cleared for each IFO file, or its findings would carry the name of the BUP walked before
        // it.
        prefix_.clear();
        walkDomain(titleSet, navigation_.bytesOf(ifoName(titleSet)));
        if (files_.count(bupName(titleSet)) == 0) return;
        prefix_ = bupName(titleSet) + ": ";
        walkDomain(titleSet, navigation_.bytesOf(bupName(titleSet)));
    }

    void walkDomain(unsigned titleSet, const SectorBytes& ifo)
    {
        const DomainFields& names = titleSet == 0 ? VMG_FIELDS : VTS_FIELDS;
        // The IFO file's place is the base even while the BUP is walked, since the copy's
        // addresses count from the same sector.
        const ImageFile& start = files_.at(ifoName(titleSet));
        // Without the identifier the bytes at the fixed offsets mean nothing, so the rest of the
        // domain is not walked. The size is tested first to keep the comparison inside the file.
        if (ifo.size() < IDENTIFIER_BYTES || std::memcmp(ifo.data(), names.identifier, IDENTIFIER_BYTES) != 0) {
            ImageFinding finding = found(ImageFindingKind::NO_IDENTIFIER, titleSet,
                                         fileOfWalk(titleSet) + " does not begin with " + names.identifier);
            finding.file = fileOfWalk(titleSet);
            add(std::move(finding));
            return;
        }
        checkBup(titleSet, start, bigEndian32At(ifo, END), bigEndian32At(ifo, INFO_END), names.endName);
        // Cells are checked only when the VOBS lies at its address; otherwise there is no agreed
        // start to count them from.
        if (const std::optional<Vobs> menu = placedFile(titleSet, names.menuVobName, start, bigEndian32At(ifo, MENU_VOBS),
                                                        vobName(titleSet, 0), true))
            checkCells(titleSet, ifo, bigEndian32At(ifo, MENU_CELLS), *menu);
        if (titleSet == 0) {
            checkTitles(ifo, bigEndian32At(ifo, TITLE_VOBS));
            return;
        }
        if (files_.count(vobName(titleSet, 1)) == 0) {
            add(found(ImageFindingKind::NO_FILE, titleSet,
                      domainName(titleSet) + " has no " + vobName(titleSet, 1) + " in the image"));
            return;
        }
        std::optional<Vobs> titles =
            placedFile(titleSet, names.titleVobName, start, bigEndian32At(ifo, TITLE_VOBS), vobName(titleSet, 1), false);
        // Runs even when the first file is misplaced, so that gaps between the files are still
        // reported.
        const uint64_t vobsSectors = checkBackToBack(titleSet);
        if (titles) {
            // placedFile knows only the length of the first file, while cells are numbered through
            // all of them. With files of 1000 and 500 sectors, a cell at 1200 lies within the 1500
            // of the VOBS.
            titles->sectors = vobsSectors;
            checkCells(titleSet, ifo, bigEndian32At(ifo, TITLE_CELLS), *titles);
        }
    }

    std::string fileOfWalk(unsigned titleSet) const
    {
        return prefix_.empty() ? ifoName(titleSet) : bupName(titleSet);
    }

    // A BUP lies in the last sectors of its domain: VMG_EA - VMGI_EA on.
    void checkBup(unsigned titleSet, const ImageFile& start, uint32_t end, uint32_t infoEnd, const char* endName)
    {
        const auto bup = files_.find(bupName(titleSet));
        if (bup == files_.end()) return;
        if (bup->second.sector < start.sector) {
            add(found(ImageFindingKind::BUP_BEFORE_IFO, titleSet,
                      bupName(titleSet) + " lies before " + ifoName(titleSet)));
            return;
        }
        // Both fields are last sectors counted from the IFO file. With the IFO at 300, an end of
        // 1000 and an info end of 9, the domain ends at 1300 and a BUP of 10 sectors starts at 300
        // + 1000 - 9 = 1291. The sum is done in 64 bits.
        const uint64_t expected = start.sector + uint64_t{end} - infoEnd;
        if (end >= infoEnd && bup->second.sector == expected) return;
        ImageFinding finding =
            found(ImageFindingKind::NOT_AT_ADDRESS, titleSet,
                  std::string(endName) + " puts " + bupName(titleSet) + " at " + sectorText(expected) +
                      "; the image puts it at " + sectorText(bup->second.sector));
        finding.file = bupName(titleSet);
        finding.field = endName;
        finding.sector = relative(expected);
        finding.found = relative(bup->second.sector);
        add(std::move(finding));
    }

    // A VOB file that a start address field points at: its VOBS when it
    // lies there.
    std::optional<Vobs> placedFile(unsigned titleSet, const char* field, const ImageFile& start, uint32_t address,
                                   const std::string& name, bool menu)
    {
        // Zero means no VOBS only for a menu. For titles it goes on as an address, that of the IFO
        // file itself, and ends in a finding.
        if (address == 0 && menu) return std::nullopt; // no menu
        const uint64_t expected = start.sector + address;
        const auto file = files_.find(name);
        // Filled in ahead for both failures below; a missing file only changes the kind and the
        // text. It is dropped when the file lies where it should.
        ImageFinding finding = found(ImageFindingKind::NOT_AT_ADDRESS, titleSet, "");
        finding.file = name;
        finding.field = field;
        finding.sector = relative(expected);
        if (file == files_.end()) {
            finding.kind = ImageFindingKind::NO_FILE;
            finding.text = std::string(field) + " puts " + name + " at " + sectorText(expected) +
                           "; the image has no " + name;
            add(std::move(finding));
            return std::nullopt;
        }
        if (file->second.sector == expected) return Vobs{expected, file->second.sectors(), menu};
        finding.found = relative(file->second.sector);
        finding.text = std::string(field) + " puts " + name + " at " + sectorText(expected) + "; the image puts it at " +
                       sectorText(file->second.sector);
        add(std::move(finding));
        return std::nullopt;
    }

    // Title VOB files 1 to 9 one after another; their sectors in all.
    uint64_t checkBackToBack(unsigned titleSet)
    {
        uint64_t sectors = 0;
        for (unsigned number = 1; number <= MAX_TITLE_VOBS; ++number) {
            const auto file = files_.find(vobName(titleSet, number));
            // The count ends at the first missing number: with files 1, 2 and 4 only the first two
            // are added up.
            if (file == files_.end()) break;
            sectors += file->second.sectors();
            const auto next = files_.find(vobName(titleSet, number + 1));
            if (number == MAX_TITLE_VOBS || next == files_.end()) break;
            // A file at sector 1000 with 500 sectors ends at 1500, where the next must start. At
            // 1510 the two are 10 sectors apart, at 1490 they overlap by 10. Neither changes the
            // sum.
            const uint64_t end = file->second.sector + file->second.sectors();
            if (next->second.sector == end) continue;
            const std::string pair = vobName(titleSet, number) + " and " + vobName(titleSet, number + 1);
            ImageFinding finding = found(ImageFindingKind::VOBS_APART, titleSet,
                                         next->second.sector > end
                                             ? pair + " are " + sectorCount(next->second.sector - end) + " apart"
                                             : pair + " overlap by " + sectorCount(end - next->second.sector));
            finding.file = vobName(titleSet, number + 1);
            finding.sector = relative(end);
            finding.found = relative(next->second.sector);
            add(std::move(finding));
        }
        return sectors;
    }

    void checkTitles(const SectorBytes& vmg, uint32_t tableSector)
    {
        const size_t table = size_t{tableSector} * SECTOR_BYTES;
        // An 8-byte header precedes the entries. This test also keeps the subtraction in the next
        // line from wrapping.
        if (tableSector == 0 || table + 8 > vmg.size()) return;
        // The table's own count is capped by the 12-byte entries the file has room for, so a
        // damaged count cannot lead past its end.
        const size_t count = std::min<size_t>(bigEndian16At(vmg, table), (vmg.size() - table - 8) / 12);
        for (size_t index = 0; index < count; ++index) {
            const size_t entry = table + 8 + 12 * index;
            const unsigned titleSet = vmg[entry + 6];
            const uint32_t address = bigEndian32At(vmg, entry + 8);
            const unsigned title = static_cast<unsigned>(index + 1);
            // Title entries count from the Video Manager's first sector, unlike the addresses
            // within a title set.
            const uint64_t expected = vmgStart_ + address;
            const auto ifo = files_.find(ifoName(titleSet));
            if (titleSet == 0 || (ifo != files_.end() && ifo->second.sector == expected)) continue;
            ImageFinding finding = found(ImageFindingKind::NOT_AT_ADDRESS, titleSet, "");
            finding.title = title;
            finding.field = "VTS_SA";
            finding.file = ifoName(titleSet);
            finding.sector = int64_t{address};
            const std::string points = "title " + std::to_string(title) + " points at " + sectorText(expected);
            if (ifo == files_.end()) {
                finding.kind = ImageFindingKind::NO_FILE;
                finding.text = points + "; the image has no " + ifoName(titleSet);
            } else {
                finding.found = relative(ifo->second.sector);
                finding.text = points + "; the image puts " + ifoName(titleSet) + " at " + sectorText(ifo->second.sector);
            }
            add(std::move(finding));
        }
    }

    // The first sector of every cell holds the navigation pack of that
    // sector, counted from the start of its VOBS as the cell table counts.
    void checkCells(unsigned titleSet, const SectorBytes& ifo, uint32_t tableSector, const Vobs& vobs)
    {
        const size_t table = size_t{tableSector} * SECTOR_BYTES;
        if (tableSector == 0 || table + 8 > ifo.size()) return;
        const uint32_t lastByte = bigEndian32At(ifo, table + 4);
        // The field holds the table's last byte, so its size is one more: 43 gives 44 bytes, and
        // (44 - 8) / 12 = 3 cells. A table shorter than its header gives none. Adding as size_t
        // keeps the largest 32-bit value from wrapping to zero.
        const size_t claimed = lastByte + size_t{1} >= 8 ? (lastByte + size_t{1} - 8) / 12 : 0;
        const size_t count = std::min(claimed, (ifo.size() - table - 8) / 12);
        for (size_t index = 0; index < count; ++index) {
            // The start sector is the second 32-bit word of the 12-byte entry.
            const uint32_t first = bigEndian32At(ifo, table + 8 + 12 * index + 4);
            checkCell(titleSet, static_cast<unsigned>(index + 1), first, vobs);
        }
    }

    void checkCell(unsigned titleSet, unsigned cell, uint32_t first, const Vobs& vobs)
    {
        const std::string name = std::string(vobs.menu ? "menu cell " : "cell ") + std::to_string(cell) + " of " +
                                 domainName(titleSet) + " starts at sector " + screenNumber(first) + " of its VOBS";
        ImageFinding finding = found(ImageFindingKind::PAST_END, titleSet, "");
        finding.cell = cell;
        finding.menu = vobs.menu;
        finding.sector = int64_t{first};
        // Both limits come before the pack is looked up, so no sector past the image's end is
        // asked for. PAST_END stays the kind for either.
        if (first >= vobs.sectors) {
            finding.text = name + ", past its end (" + sectorCount(vobs.sectors) + ")";
        } else if (vobs.start + first >= image_.sectorCount()) {
            finding.text = name + ", past the image's end";
        } else {
            const std::optional<uint32_t> pack = packAt(vobs.start + first);
            // With the VOBS at 5000 and a cell at 1200, sector 6200 must hold a pack that names
            // itself 1200. If it says 1210, other data of the same form lies there; that number
            // goes into the finding.
            if (pack && *pack == first) return;
            finding.kind = pack ? ImageFindingKind::OTHER_NAVIGATION_PACK : ImageFindingKind::NO_NAVIGATION_PACK;
            if (pack) finding.found = int64_t{*pack};
            finding.text = pack ? name + ", where the image holds the navigation pack of sector " + screenNumber(*pack)
                                : name + ", where the image holds no navigation pack";
        }
        add(std::move(finding));
    }

    // Remembers what each sector held, including that it held no pack, so the BUP's walk does not
    // read again the sectors its IFO file led to.
    std::optional<uint32_t> packAt(uint64_t sector)
    {
        if (const auto known = packs_.find(sector); known != packs_.end()) return known->second;
        const SectorBytes bytes = image_.read(sector, 1);
        return packs_[sector] = navigationPackSector(bytes.data());
    }

    ImageFinding found(ImageFindingKind kind, unsigned titleSet, std::string text) const
    {
        ImageFinding finding{kind, std::move(text)};
        finding.titleSet = titleSet;
        return finding;
    }

    // A BUP's copy tells the player something new only where its finding
    // differs from the IFO file's.
    void add(ImageFinding finding)
    {
        // Compared before the prefix goes on; with it, a BUP's text would not match the same one
        // from the IFO file.
        if (!said_.insert(finding.text).second) return;
        if (!prefix_.empty()) {
            const std::string bup = bupName(finding.titleSet.value_or(0));
            // A text that already opens with the BUP's name, such as one on its identifier, is not
            // given it twice.
            if (finding.text.compare(0, bup.size(), bup) != 0) finding.text = prefix_ + finding.text;
            finding.file = bup;
        }
        findings_.push_back(std::move(finding));
    }

    // Signed, because a damaged address or an odd layout can put a sector before VIDEO_TS.IFO.
    int64_t relative(uint64_t sector) const { return static_cast<int64_t>(sector) - static_cast<int64_t>(vmgStart_); }

    // With VIDEO_TS.IFO at 300, sector 310 reads as sector 10, while 290 counts as -10 and is
    // worded as a distance before that file.
    std::string sectorText(uint64_t sector) const
    {
        const int64_t counted = relative(sector);
        if (counted >= 0) return "sector " + screenNumber(static_cast<uint64_t>(counted));
        return sectorCount(static_cast<uint64_t>(-counted)) + " before " + ifoName(0);
    }

    DiscImage& image_;
    const ImageFiles& files_;
    NavigationFiles& navigation_;
    uint64_t vmgStart_;
    std::string prefix_; // the BUP's name while its copy is walked
    std::vector<ImageFinding> findings_;
    // Texts without prefix, kept for the whole run and not cleared between title sets.
    std::set<std::string> said_;
    std::map<uint64_t, std::optional<uint32_t>> packs_;
};

} // namespace

std::vector<ImageFinding> walkPlayerView(DiscImage& image, const ImageFiles& files, NavigationFiles& navigation)
{
    return Walk(image, files, navigation).run();
}

} // namespace ploverdane_cli
