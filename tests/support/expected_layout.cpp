/*
 * Computes where the parts of a DVD-Video set belong and compares that with the addresses stored
 * in its IFO and BUP files. A plan, files on disk or an in-memory image are each reduced to
 * DomainSizes, which layoutFromSizes turns into sector addresses by placing the domains back to
 * back. Hand-worked addresses fill the same layout type without passing through that arithmetic.
 * On the reading side, readStoredFields decodes one file, and matchesLayout runs it over the set's
 * files and gathers the differences into a single assertion result.
 */
#include "support/expected_layout.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <tuple>

namespace ploverdane_test {
namespace {

using dvd::SECTOR_BYTES;
using dvd::UNSET;

// Rounds down: 4095 bytes count as one sector, and fewer than 2048 as none.
uint32_t wholeSectors(uint64_t bytes) { return static_cast<uint32_t>(bytes / SECTOR_BYTES); }

// Lays one domain out from its own first sector: IFO, menu VOB, title VOBs,
// BUP. Returns the domain with its size in sectors.
DomainLayout layOutDomain(const DomainSizes& sizes, bool isTitleSet, uint32_t start)
{
    DomainLayout domain;
    if (!sizes.present) {
        domain.present = false;
        return domain;
    }
    // The only address counted from the start of the set; those below count from the domain's own
    // first sector.
    domain.start = start;
    domain.ifoSectors = wholeSectors(sizes.ifoBytes);
    domain.bupSectors = wholeSectors(sizes.bupBytes);
    domain.menuVobSectors = sizes.menuVobBytes ? wholeSectors(*sizes.menuVobBytes) : 0;

    // Running offset of the next free sector. IFO 9, menu 13, title VOBs 60 and BUP 9 give IFO end
    // 8, menu start 9, title start 22 and domain end 90.
    uint32_t next = domain.ifoSectors;
    domain.ifoEndAddress = next - 1;
    // Depends on the stored flag, not on the menu's size: a start that is stored without a menu
    // VOB still gets an address, the same one as whatever follows the IFO.
    domain.menuVobStart = sizes.menuStartStored ? next : 0;
    next += domain.menuVobSectors;
    if (isTitleSet) {
        // Taken before the loop, so it is the start of the first title VOB, and it is set even
        // when the list is empty.
        domain.titleVobStart = next;
        for (uint64_t bytes : sizes.titleVobBytes) {
            domain.titleVobSectors.push_back(wholeSectors(bytes));
            next += domain.titleVobSectors.back();
        }
    }
    next += domain.bupSectors;
    domain.endAddress = next - 1;
    return domain;
}

// Undoes the "last sector" form of the end address, 90 giving 91 sectors. A present domain of no
// sectors has its end wrapped to 0xFFFFFFFF, and adding one wraps it back to 0.
uint32_t domainSectors(const DomainLayout& domain) { return domain.present ? domain.endAddress + 1 : 0; }

// A value the plan sets explicitly wins, so an explicit 0 means no stored start even with a menu
// VOB. Without one, the start counts as stored exactly when there is a menu VOB.
bool storedMenuStart(const std::optional<uint32_t>& stored, const std::optional<VobSize>& menuVob)
{
    return stored ? *stored != 0 : menuVob.has_value();
}

// Covers what both kinds of domain have in common. Presence and title VOB sizes keep their
// defaults here, and the caller fills them in for title sets.
DomainSizes sizesOf(const DomainPlan& domain, const std::optional<uint32_t>& storedMenuVobsSa)
{
    DomainSizes sizes;
    sizes.ifoBytes = uint64_t{domain.ifoSectors} * SECTOR_BYTES;
    sizes.bupBytes = uint64_t{domain.bupSectorCount()} * SECTOR_BYTES;
    if (domain.menuVob) sizes.menuVobBytes = domain.menuVob->byteCount();
    sizes.menuStartStored = storedMenuStart(storedMenuVobsSa, domain.menuVob);
    return sizes;
}

// Sizes of files that exist now; a missing file has size 0, a missing menu
// VOB none. The menu VOBS start comes from the IFO itself.
using SizeOf = std::function<std::optional<uint64_t>(const std::filesystem::path&)>;
using MenuStartOf = std::function<bool(const std::filesystem::path& ifo)>;

// A title VOB whose size cannot be found keeps its place in the list with 0 bytes, while a menu
// VOB in that state becomes "none". An absent domain is returned early, without asking for any
// size.
DomainSizes measuredSizes(const DomainFiles& files, const SizeOf& sizeOf, const MenuStartOf& menuStartOf)
{
    DomainSizes sizes;
    sizes.present = files.present;
    if (!files.present) return sizes;
    sizes.ifoBytes = sizeOf(files.ifo).value_or(0);
    sizes.bupBytes = sizeOf(files.bup).value_or(0);
    if (files.menuVob) sizes.menuVobBytes = sizeOf(*files.menuVob);
    sizes.menuStartStored = menuStartOf(files.ifo);
    for (const std::filesystem::path& vob : files.titleVobs) sizes.titleVobBytes.push_back(sizeOf(vob).value_or(0));
    return sizes;
}

ExpectedLayout measuredLayout(const SetFiles& files, const SizeOf& sizeOf, const MenuStartOf& menuStartOf)
{
    std::vector<DomainSizes> titleSets;
    for (const DomainFiles& vts : files.titleSets) titleSets.push_back(measuredSizes(vts, sizeOf, menuStartOf));
    return layoutFromSizes(measuredSizes(files.vmg, sizeOf, menuStartOf), titleSets);
}

bool menuStartStoredIn(const Bytes& ifo)
{
    // VMGM_VOBS_SA and VTSM_VOBS_SA share their offset.
    static_assert(dvd::vmgi::VMGM_VOBS_SA == dvd::vtsi::VTSM_VOBS_SA, "one offset for both menu starts");
    // The length test comes first because peek32 throws on a short file; fewer than 196 bytes
    // therefore means "not stored".
    return ifo.size() >= dvd::vmgi::VMGM_VOBS_SA + 4 && peek32(ifo, dvd::vmgi::VMGM_VOBS_SA) != 0;
}

// Turns both a zero pointer and a table running past the end of the file into "no claim", so that
// a broken table does not stop the other fields from being read.
std::optional<uint32_t> claimIfReadable(const Bytes& file, uint32_t tableSector)
{
    if (tableSector == 0) return std::nullopt;
    try {
        return cellTableClaim(file, tableSector);
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

std::vector<StoredTitle> readTitles(const Bytes& file, uint32_t tableSector)
{
    std::vector<StoredTitle> titles;
    const uint64_t table = uint64_t{tableSector} * SECTOR_BYTES;
    // The 8-byte header must fit before the count is read from it; the sum is 64-bit, so a large
    // sector number cannot wrap back into the file.
    if (tableSector == 0 || table + dvd::ttsrpt::FIRST_ENTRY > file.size()) return titles;
    const uint16_t count = peek16(file, table + dvd::ttsrpt::TT_NS);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t entry = table + dvd::ttsrpt::FIRST_ENTRY + dvd::ttsrpt::ENTRY_BYTES * i;
        // The count comes from the file and may promise more entries than it holds. Reading stops
        // at the first incomplete one and keeps those before it.
        if (entry + dvd::ttsrpt::ENTRY_BYTES > file.size()) break;
        titles.push_back(StoredTitle{peek8(file, entry + dvd::ttsrpt::VTSN), peek8(file, entry + dvd::ttsrpt::VTS_TTN),
                                     peek32(file, entry + dvd::ttsrpt::VTS_SA)});
    }
    return titles;
}

// With no zero byte in the field, find gives npos and substr keeps all 32 bytes.
std::string providerText(const Bytes& file)
{
    std::string text = peekBytes(file, dvd::vmgi::PVR_ID, dvd::vmgi::PVR_ID_BYTES);
    return text.substr(0, text.find('\0'));
}

// Collects every differing field of a set for one failure message.
class Mismatches {
public:
    void compare(const std::filesystem::path& file, const std::string& field, uint32_t stored, uint32_t expected)
    {
        if (stored == expected) return;
        lines_ += "\n  " + file.filename().string() + ": " + field + " is " + std::to_string(stored) + ", expected " +
            std::to_string(expected);
    }
    void note(const std::filesystem::path& file, const std::string& problem)
    {
        lines_ += "\n  " + file.filename().string() + ": " + problem;
    }
    ::testing::AssertionResult result() const
    {
        if (lines_.empty()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "stored fields differ from the layout:" << lines_;
    }

private:
    std::string lines_;
};

using BytesOf = std::function<Bytes(const std::filesystem::path&)>;

void compareVmg(const std::filesystem::path& file, const StoredFields& stored, const ExpectedLayout& layout,
                Mismatches& out)
{
    out.compare(file, "VMG_EA", stored.endAddress, layout.vmg.endAddress);
    out.compare(file, "VMGI_EA", stored.ifoEndAddress, layout.vmg.ifoEndAddress);
    out.compare(file, "VMGM_VOBS_SA", stored.menuVobStart, layout.vmg.menuVobStart);
    for (size_t i = 0; i < stored.titles.size(); ++i) {
        const uint32_t expected = layout.startOf(stored.titles[i].vtsn);
        // The title names a title set beyond the layout's list, so there is no start to compare
        // with. VTSN 0 is not skipped: it is expected to hold 0.
        if (expected == UNSET) continue;
        out.compare(file, "TT_SRP#" + std::to_string(i + 1) + " VTS_SA", stored.titles[i].vtsSa, expected);
    }
}

void compareVts(const std::filesystem::path& file, const StoredFields& stored, const DomainLayout& vts, Mismatches& out)
{
    out.compare(file, "VTS_EA", stored.endAddress, vts.endAddress);
    out.compare(file, "VTSI_EA", stored.ifoEndAddress, vts.ifoEndAddress);
    out.compare(file, "VTSM_VOBS_SA", stored.menuVobStart, vts.menuVobStart);
    out.compare(file, "VTSTT_VOBS_SA", stored.titleVobStart, vts.titleVobStart);
}

::testing::AssertionResult compareSet(const SetFiles& files, const ExpectedLayout& layout, const BytesOf& bytesOf)
{
    Mismatches out;
    // Reads and compares one file. An exception becomes a line in the report, so an unreadable IFO
    // does not hide differences in its BUP or in later title sets.
    auto each = [&](const std::filesystem::path& file, const std::function<void(const StoredFields&)>& compare) {
        try {
            compare(readStoredFields(bytesOf(file)));
        } catch (const std::exception& e) {
            out.note(file, std::string("cannot be read: ") + e.what());
        }
    };
    for (const auto& file : {files.vmg.ifo, files.vmg.bup})
        each(file, [&](const StoredFields& stored) { compareVmg(file, stored, layout, out); });
    // Title set numbers start at 1. The loop ends with the shorter of the two lists, so
    // titleSet(t) stays in range for the files and for the layout.
    for (unsigned t = 1; t <= files.titleSets.size() && t <= layout.titleSets.size(); ++t) {
        const DomainFiles& vts = files.titleSet(t);
        if (!vts.present) continue;
        for (const auto& file : {vts.ifo, vts.bup})
            each(file, [&](const StoredFields& stored) { compareVts(file, stored, layout.titleSet(t), out); });
    }
    return out.result();
}

} // namespace

// VTSN 0 must be handled before titleSet, which indexes at vtsn - 1.
uint32_t ExpectedLayout::startOf(unsigned vtsn) const
{
    if (vtsn == 0) return 0;
    if (vtsn > titleSets.size()) return UNSET;
    return titleSet(vtsn).start;
}

// Compares sector counts as well as addresses. A hand-worked layout leaves those counts at 0, so
// it does not equal a computed one that has real sizes, even where the addresses agree.
bool operator==(const DomainLayout& a, const DomainLayout& b)
{
    auto fields = [](const DomainLayout& d) {
        return std::tie(d.present, d.start, d.endAddress, d.ifoEndAddress, d.menuVobStart, d.titleVobStart,
                        d.ifoSectors, d.menuVobSectors, d.titleVobSectors, d.bupSectors);
    };
    return fields(a) == fields(b);
}

bool operator==(const ExpectedLayout& a, const ExpectedLayout& b)
{
    return a.vmg == b.vmg && a.titleSets == b.titleSets && a.totalSectors == b.totalSectors;
}

// An absent domain prints as such, rather than as a row of UNSET numbers.
std::ostream& operator<<(std::ostream& out, const DomainLayout& d)
{
    if (!d.present) return out << "{not present}";
    out << "{start " << d.start << ", EA " << d.endAddress << ", IFO EA " << d.ifoEndAddress << ", menu VOBS SA "
        << d.menuVobStart << ", title VOBS SA " << d.titleVobStart << "; sectors: IFO " << d.ifoSectors << ", menu "
        << d.menuVobSectors << ", titles";
    for (uint32_t sectors : d.titleVobSectors) out << ' ' << sectors;
    return out << ", BUP " << d.bupSectors << '}';
}

std::ostream& operator<<(std::ostream& out, const ExpectedLayout& layout)
{
    out << "VMG " << layout.vmg;
    for (size_t t = 0; t < layout.titleSets.size(); ++t) out << "; VTS " << t + 1 << ' ' << layout.titleSets[t];
    return out << "; total " << layout.totalSectors;
}

ExpectedLayout layoutFromSizes(const DomainSizes& vmg, const std::vector<DomainSizes>& titleSets)
{
    ExpectedLayout layout;
    layout.vmg = layOutDomain(vmg, false, 0);
    uint32_t next = domainSectors(layout.vmg);
    for (const DomainSizes& sizes : titleSets) {
        // An absent title set keeps its slot, so that title set t stays at index t - 1, but adds
        // no sectors. After a Video Manager of 38 sectors, a first title set of 91 starts at 38
        // and the next at 129.
        layout.titleSets.push_back(layOutDomain(sizes, true, next));
        next += domainSectors(layout.titleSets.back());
    }
    layout.totalSectors = next;
    return layout;
}

// Copies addresses only; sector counts and the total stay at 0, since compareSet looks at neither.
ExpectedLayout handWorkedLayout(const VmgAddresses& vmg, const std::vector<VtsAddresses>& titleSets)
{
    ExpectedLayout layout;
    layout.vmg.endAddress = vmg.endAddress;
    layout.vmg.ifoEndAddress = vmg.ifoEndAddress;
    layout.vmg.menuVobStart = vmg.menuVobStart;
    for (const VtsAddresses& vts : titleSets) {
        DomainLayout domain;
        domain.start = vts.start;
        domain.endAddress = vts.endAddress;
        domain.ifoEndAddress = vts.ifoEndAddress;
        domain.menuVobStart = vts.menuVobStart;
        domain.titleVobStart = vts.titleVobStart;
        layout.titleSets.push_back(domain);
    }
    return layout;
}

// Where the samples' files lie back to back, worked out by hand from their
// sizes in sectors. Video Manager: IFO 7, menu VOB 24, BUP 7, so VMGI_EA 6,
// VMGM_VOBS_SA 7, VMG_EA 37; title set 1 starts at 38. Title set 1: IFO 9
// (grown: 12), menu 13, title VOBs 60 (stale: 86), BUP as its IFO. Title
// set 2: IFO 6, no menu, title VOBs 45, BUP 6. Title set 3: IFO 9, menu 13,
// title VOBs 29, BUP 9.
ExpectedLayout sampleLayout(const std::string& name)
{
    const VmgAddresses vmg{37, 6, 7};
    // Start 0 is a placeholder that withStarts replaces. The other addresses count from the title
    // set's own first sector, so they hold for all three samples.
    const VtsAddresses second{0, 56, 5, 0, 6}, third{0, 59, 8, 9, 22};
    // Only the first title set differs between samples, and its size moves the two after it. For
    // "consistent", 38 + 91 = 129, and the second set's 57 sectors put the third at 186.
    auto withStarts = [&](VtsAddresses first, uint32_t start2, uint32_t start3) {
        VtsAddresses vts2 = second, vts3 = third;
        vts2.start = start2;
        vts3.start = start3;
        return handWorkedLayout(vmg, {first, vts2, vts3});
    };
    if (name == "consistent") return withStarts({38, 90, 8, 9, 22}, 129, 186); // 9 + 13 + 60 + 9 = 91 sectors
    if (name == "stale") return withStarts({38, 116, 8, 9, 22}, 155, 212);     // 9 + 13 + 86 + 9 = 117
    if (name == "grown") return withStarts({38, 96, 11, 12, 25}, 135, 192);    // 12 + 13 + 60 + 12 = 97
    throw std::invalid_argument("no sample " + name);
}

ExpectedLayout expectedLayout(const SetPlan& plan)
{
    std::vector<DomainSizes> titleSets;
    for (const TitleSetPlan& vts : plan.titleSets) {
        // The title set's own stored menu start, if the plan gives one, decides whether a start is
        // expected.
        DomainSizes sizes = sizesOf(vts, vts.fields.vtsmVobsSa);
        sizes.present = vts.present;
        for (const VobSize& vob : vts.titleVobs) sizes.titleVobBytes.push_back(vob.byteCount());
        titleSets.push_back(sizes);
    }
    return layoutFromSizes(sizesOf(plan.vmg, plan.vmg.fields.vmgmVobsSa), titleSets);
}

ExpectedLayout expectedLayout(const BuiltSet& set)
{
    auto sizeOf = [](const std::filesystem::path& file) -> std::optional<uint64_t> {
        // The error_code overload reports a missing file without throwing, which lets it become
        // "no size".
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(file, error);
        if (error) return std::nullopt;
        return size;
    };
    // An IFO that cannot be opened counts as storing no menu start, in line with its size being
    // taken as 0.
    auto menuStartOf = [](const std::filesystem::path& ifo) {
        try {
            return menuStartStoredIn(readFileBytes(ifo));
        } catch (const std::runtime_error&) {
            return false;
        }
    };
    return measuredLayout(set, sizeOf, menuStartOf);
}

// Sizes come from the image's two maps, keyed by the path as a string: IFO and BUP files by the
// length of their bytes, VOB files by a recorded size alone.
ExpectedLayout expectedLayout(const SetImage& image)
{
    auto sizeOf = [&](const std::filesystem::path& file) -> std::optional<uint64_t> {
        const std::string name = file.string();
        if (auto info = image.infoFileBytes.find(name); info != image.infoFileBytes.end()) return info->second.size();
        if (auto vob = image.vobSizes.find(name); vob != image.vobSizes.end()) return vob->second;
        return std::nullopt;
    };
    auto menuStartOf = [&](const std::filesystem::path& ifo) {
        auto info = image.infoFileBytes.find(ifo.string());
        return info != image.infoFileBytes.end() && menuStartStoredIn(info->second);
    };
    return measuredLayout(image, sizeOf, menuStartOf);
}

uint32_t cellTableClaim(const Bytes& infoFile, uint32_t tableSector)
{
    const uint64_t table = uint64_t{tableSector} * SECTOR_BYTES;
    // Held in 64 bits so that adding 3 below cannot wrap for an end address near 0xFFFFFFFF.
    const uint64_t endAddress = peek32(infoFile, table + dvd::cadt::END_ADDRESS);
    if (endAddress <= 8) return 1;
    uint32_t largest = 0;
    // A table of n cells ends at 12n + 7, and (12n + 10) / 12 gives n back: an end address of 31
    // means two cells. A cell past the end of the file makes peek32 throw.
    for (uint64_t k = 0; k < (endAddress + 3) / dvd::cadt::CELL_BYTES; ++k) {
        const uint64_t cell = table + dvd::cadt::FIRST_CELL + dvd::cadt::CELL_BYTES * k;
        largest = std::max(largest, peek32(infoFile, cell + dvd::cadt::LAST_SECTOR));
    }
    return largest + 1;
}

StoredFields readStoredFields(const Bytes& file)
{
    // Checked once for all the fixed offsets below, the furthest of which is a 4-byte field at
    // 224, ending exactly at 228. The tables lie outside this range and are checked on their own.
    if (file.size() < dvd::MAT_BYTES)
        throw std::out_of_range("an IFO of " + std::to_string(file.size()) + " bytes holds no whole MAT");
    StoredFields fields;
    fields.identifier = peekBytes(file, 0, dvd::IDENTIFIER_BYTES);
    fields.isVmg = fields.identifier == dvd::VMG_IDENTIFIER;
    if (fields.isVmg) {
        fields.endAddress = peek32(file, dvd::vmgi::VMG_EA);
        fields.ifoEndAddress = peek32(file, dvd::vmgi::VMGI_EA);
        fields.menuVobStart = peek32(file, dvd::vmgi::VMGM_VOBS_SA);
        fields.menuCellTableSector = peek32(file, dvd::vmgi::VMGM_C_ADT_SA);
        fields.vtsNs = peek16(file, dvd::vmgi::VTS_NS);
        fields.providerId = providerText(file);
        fields.ttSrptSector = peek32(file, dvd::vmgi::TT_SRPT_SA);
        fields.titles = readTitles(file, fields.ttSrptSector);
    } else {
        fields.endAddress = peek32(file, dvd::vtsi::VTS_EA);
        fields.ifoEndAddress = peek32(file, dvd::vtsi::VTSI_EA);
        fields.menuVobStart = peek32(file, dvd::vtsi::VTSM_VOBS_SA);
        fields.menuCellTableSector = peek32(file, dvd::vtsi::VTSM_C_ADT_SA);
        fields.titleVobStart = peek32(file, dvd::vtsi::VTSTT_VOBS_SA);
        fields.titleCellTableSector = peek32(file, dvd::vtsi::VTS_C_ADT_SA);
        fields.titleCellClaim = claimIfReadable(file, fields.titleCellTableSector);
    }
    // Shared by both kinds, because each branch has already set the menu table's sector.
    fields.menuCellClaim = claimIfReadable(file, fields.menuCellTableSector);
    return fields;
}

StoredFields readStoredFields(const std::filesystem::path& infoFile)
{
    return readStoredFields(readFileBytes(infoFile));
}

::testing::AssertionResult matchesLayout(const BuiltSet& set, const ExpectedLayout& layout)
{
    // Files are read at the time of the call, so changes made on disk since the build are what
    // gets compared.
    return compareSet(set, layout, [](const std::filesystem::path& file) { return readFileBytes(file); });
}

::testing::AssertionResult matchesLayout(const SetImage& image, const ExpectedLayout& layout)
{
    return compareSet(image, layout, [&](const std::filesystem::path& file) { return image.bytesOf(file); });
}

} // namespace ploverdane_test
