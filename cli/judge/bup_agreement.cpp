/*
 * Compares each IFO with its BUP and counts the differing bytes that a fix of the addresses does
 * not explain. A plain comparison comes first; only when it fails is a map made of the bytes a fix
 * writes, and bytes marked there are left out of the count. A pair whose count is zero gives no
 * entry.
 */
#include "judge/bup_agreement.h"

#include <algorithm>
#include <cstddef>

#include "base/big_endian.h"
#include "base/screen_numbers.h"
#include "judge/navigation_fields.h"

namespace ploverdane_cli {
namespace {

namespace nav = navigation;

constexpr unsigned MAX_TITLE_SETS = 99;

// The bytes a fix writes in this file: its MAT's address fields and, in
// the Video Manager, each title's VTS_SA.
std::vector<bool> fixedBytes(const SectorBytes& ifo, bool vmg)
{
    std::vector<bool> fixed(ifo.size(), false);
    auto mark = [&](size_t at) {
        // A field that runs past the end is marked as far as the file goes: in a file of 10 bytes,
        // a four-byte field at 8 marks bytes 8 and 9.
        for (size_t i = at; i < at + nav::SECTOR_FIELD_BYTES && i < fixed.size(); ++i) fixed[i] = true;
    };
    if (!vmg) {
        for (size_t field : nav::VTS_FIX_SECTOR_OFFSETS) mark(field);
        return fixed;
    }
    for (size_t field : nav::VMG_FIX_SECTOR_OFFSETS) mark(field);
    // Widened before the multiplication: with sectors of 2048 bytes, sector 2097152 would wrap to
    // 0 in 32 bits.
    const uint64_t table = uint64_t{bigEndian32At(ifo, nav::TT_SRPT_SECTOR_OFFSET)} * SECTOR_BYTES;
    // Without a table inside the file only the MAT's fields stay marked. This test also keeps the
    // subtraction below from going under zero.
    if (table == 0 || table + nav::TT_SRP_FIRST_OFFSET > ifo.size()) return fixed;
    // The table's own count is cut to the entries the file has room for: 99 claimed with room for
    // 3 gives 3.
    const size_t count = std::min<size_t>(bigEndian16At(ifo, static_cast<size_t>(table)),
                                          (ifo.size() - table - nav::TT_SRP_FIRST_OFFSET) / nav::TT_SRP_BYTES);
    for (size_t i = 0; i < count; ++i)
        mark(static_cast<size_t>(table) + nav::TT_SRP_FIRST_OFFSET + nav::TT_SRP_BYTES * i +
             nav::TT_SRP_VTS_SA_SECTOR_OFFSET);
    return fixed;
}

uint64_t differingBytes(const SectorBytes& ifo, const SectorBytes& bup, bool vmg)
{
    // Most BUPs are byte copies: only those that are not need the fields marked.
    const size_t common = std::min(ifo.size(), bup.size());
    if (std::equal(ifo.begin(), ifo.begin() + static_cast<std::ptrdiff_t>(common), bup.begin())) return 0;
    const std::vector<bool> fixed = fixedBytes(ifo, vmg);
    uint64_t count = 0;
    for (size_t i = 0; i < std::min(ifo.size(), bup.size()); ++i)
        if (ifo[i] != bup[i] && !fixed[i]) ++count;
    return count;
}

} // namespace

std::string BupDifference::text() const
{
    return bup + " is not a copy of " + ifo + ": " + screenNumber(bytes) +
        (bytes == 1 ? " byte differs" : " bytes differ") +
        " outside the addresses a fix writes, and a player that falls back to it reads other tables; copy " + ifo +
        " over it if " + ifo + " is the one you authored";
}

std::vector<BupDifference> bupDifferences(const FilePlaces& files, SetSource& source)
{
    std::vector<BupDifference> differences;
    for (unsigned titleSet = 0; titleSet <= MAX_TITLE_SETS; ++titleSet) {
        const std::string ifo = ifoName(titleSet);
        const std::string bup = bupName(titleSet);
        if (files.count(ifo) == 0 || files.count(bup) == 0) continue;
        // Both results are in use at once, so the second call must leave the first one's bytes in
        // place. FolderSource keeps them in a std::map, whose elements do not move when others are
        // added.
        const uint64_t bytes = differingBytes(source.navigationBytes(ifo), source.navigationBytes(bup), titleSet == 0);
        if (bytes != 0) differences.push_back({bup, ifo, bytes});
    }
    return differences;
}

} // namespace ploverdane_cli
