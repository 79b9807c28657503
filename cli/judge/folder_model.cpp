#include "judge/folder_model.h"

#include <algorithm>

#include "base/big_endian.h"
#include "base/host_error.h"
#include "judge/navigation_fields.h"
#include "platform/folder_entries.h"
#include "platform/side_by_side.h"

namespace ploverdane_cli {
namespace {

namespace nav = navigation;

// Far more than the largest IFO file a set has.
constexpr uint64_t MAX_IFO_BYTES = uint64_t{64} << 20;

// Enough to keep the disk's queue full; more threads only cost their start.
constexpr size_t READ_AHEAD_THREADS = 4;

void addDomain(std::map<std::string, std::string>& names, unsigned titleSet, const DomainFiles& files)
{
    if (files.ifo) names[ifoName(titleSet)] = *files.ifo;
    if (files.bup) names[bupName(titleSet)] = *files.bup;
    if (files.menuVob) names[vobName(titleSet, 0)] = *files.menuVob;
    for (size_t k = 0; k < files.titleVobs.size(); ++k)
        names[vobName(titleSet, static_cast<unsigned>(k + 1))] = files.titleVobs[k];
}

// Places files one after another, each at the sector it asks for when that
// is not before the end of the one before.
class Layout {
public:
    // Where the file was put.
    uint64_t place(const std::string& name, uint64_t bytes, std::optional<uint64_t> wanted = std::nullopt)
    {
        const uint64_t sector = wanted ? std::max(cursor_, *wanted) : cursor_;
        places_[name] = FilePlace{sector, bytes};
        cursor_ = sector + places_[name].sectors();
        return sector;
    }
    FilePlaces take() { return std::move(places_); }

private:
    uint64_t cursor_ = 0;
    FilePlaces places_;
};

// The first sector the titles of a title set point at, when any does.
std::optional<uint64_t> titleSetStart(const SectorBytes& vmg, unsigned titleSet)
{
    const uint64_t table = uint64_t{bigEndian32At(vmg, nav::TT_SRPT_SECTOR_OFFSET)} * SECTOR_BYTES;
    if (table == 0 || table + nav::TT_SRP_FIRST_OFFSET > vmg.size()) return std::nullopt;
    const size_t count = std::min<size_t>(bigEndian16At(vmg, static_cast<size_t>(table)),
                                          (vmg.size() - table - nav::TT_SRP_FIRST_OFFSET) / nav::TT_SRP_BYTES);
    std::optional<uint64_t> start;
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = static_cast<size_t>(table) + nav::TT_SRP_FIRST_OFFSET + nav::TT_SRP_BYTES * i;
        if (vmg[entry + nav::TT_SRP_VTSN_OFFSET] != titleSet) continue;
        const uint64_t sector = bigEndian32At(vmg, entry + nav::TT_SRP_VTS_SA_SECTOR_OFFSET);
        start = start ? std::min(*start, sector) : sector;
    }
    return start;
}

// Where the domain's end puts its BUP: in its last sectors.
std::optional<uint64_t> bupStart(const SectorBytes& ifo, uint64_t start, uint64_t bupBytes)
{
    const uint64_t end = uint64_t{bigEndian32At(ifo, nav::EA_SECTOR_OFFSET)} + 1;
    const uint64_t sectors = (bupBytes + SECTOR_BYTES - 1) / SECTOR_BYTES;
    if (end < sectors) return std::nullopt;
    return start + end - sectors;
}

std::optional<uint64_t> fieldStart(const SectorBytes& ifo, size_t field, uint64_t start)
{
    const uint32_t sector = bigEndian32At(ifo, field);
    if (sector == 0) return std::nullopt;
    return start + sector;
}

} // namespace

FolderSource::FolderSource(const VideoTsFolder& folder, std::map<std::string, SectorBytes> copies)
    : folder_(folder), bytes_(std::move(copies))
{
    addDomain(names_, 0, folder.vmg);
    for (size_t t = 0; t < folder.titleSets.size(); ++t)
        addDomain(names_, static_cast<unsigned>(t + 1), folder.titleSets[t]);
}

const std::string& FolderSource::folderName(const std::string& name) const
{
    const auto found = names_.find(name);
    if (found == names_.end()) throw HostError(name + " is not in the folder", folder_.dir);
    return found->second;
}

std::filesystem::path FolderSource::shownPath(const std::string& name) const
{
    return folder_.pathOf(folderName(name));
}

// Through the folder held: the files the library just read, and one name
// to look up instead of a whole path (a check opens or measures over a
// thousand of them).
std::unique_ptr<ReadOnlyFile> FolderSource::opened(const std::string& name) const
{
    if (folder_.held) return std::make_unique<ReadOnlyFile>(*folder_.held, folderName(name));
    return std::make_unique<ReadOnlyFile>(shownPath(name));
}

std::optional<uint64_t> FolderSource::sizeOf(const std::string& name) const
{
    if (folder_.held) return fileSizeIn(*folder_.held, folderName(name));
    return fileSizeOf(shownPath(name));
}

ReadOnlyFile& FolderSource::fileOf(const std::string& name)
{
    // One VOB file open at a time: the walk reads them in order.
    if (open_.count(name) == 0) open_.clear();
    std::unique_ptr<ReadOnlyFile>& file = open_[name];
    if (!file) file = opened(name);
    if (!*file) throw HostError("cannot be read: " + file->failure(), shownPath(name));
    return *file;
}

// Into bytes, whose memory is used again where it is large enough.
void FolderSource::readWhole(ReadOnlyFile& file, const std::string& name, SectorBytes& bytes) const
{
    if (!file) throw HostError("cannot be read: " + file.failure(), shownPath(name));
    const std::optional<uint64_t> size = file.regularFileSize();
    if (!size || *size > MAX_IFO_BYTES) throw HostError("is too large for an IFO file, or not a file", shownPath(name));
    bytes.resize(static_cast<size_t>(*size));
    size_t done = 0;
    while (done < bytes.size()) {
        const std::optional<size_t> read = file.readAt(done, bytes.data() + done, bytes.size() - done);
        if (!read) throw HostError("cannot be read: " + file.failure(), shownPath(name));
        if (*read == 0) break;
        done += *read;
    }
    bytes.resize(done);
}

const SectorBytes* FolderSource::heldBytes(const std::string& name) const
{
    if (const auto known = bytes_.find(name); known != bytes_.end()) return &known->second;
    if (const auto same = sameAs_.find(name); same != sameAs_.end()) return heldBytes(same->second);
    return nullptr;
}

const SectorBytes& FolderSource::navigationBytes(const std::string& name)
{
    if (const SectorBytes* held = heldBytes(name)) return *held;
    SectorBytes bytes;
    readWhole(fileOf(name), name, bytes);
    open_.erase(name); // read whole: no need to keep it open
    return bytes_[name] = std::move(bytes);
}

struct FolderSource::DomainRead {
    std::map<std::string, uint64_t> vobSizes;
    std::optional<SectorBytes> ifo;
    std::optional<SectorBytes> bup;
    bool bupSameAsIfo = false;
};

// What the layout and the walk will ask of one domain. A BUP that is a
// byte copy of its IFO is not kept twice: fresh memory costs the system
// more than the reading.
FolderSource::DomainRead FolderSource::readDomain(unsigned titleSet, SectorBytes& scratch) const
{
    DomainRead read;
    auto attempt = [](auto&& step) {
        try {
            step();
        } catch (const HostError&) {
            // Left for the layout to meet again, in its order.
        }
    };
    // The VOB files the folder has, as addDomain names them.
    const DomainFiles& files = titleSet == 0 ? folder_.vmg : folder_.titleSets[titleSet - 1];
    std::vector<std::string> vobs;
    if (files.menuVob) vobs.push_back(vobName(titleSet, 0));
    for (size_t k = 1; k <= files.titleVobs.size(); ++k) vobs.push_back(vobName(titleSet, static_cast<unsigned>(k)));
    for (const std::string& vob : vobs)
        attempt([&] {
            if (const std::optional<uint64_t> size = sizeOf(vob)) read.vobSizes[vob] = *size;
        });
    const std::string ifo = ifoName(titleSet);
    const std::string bup = bupName(titleSet);
    if (names_.count(ifo) != 0 && heldBytes(ifo) == nullptr)
        attempt([&] {
            SectorBytes bytes;
            readWhole(*opened(ifo), ifo, bytes);
            read.ifo = std::move(bytes);
        });
    if (names_.count(bup) != 0 && heldBytes(bup) == nullptr)
        attempt([&] {
            readWhole(*opened(bup), bup, scratch);
            read.bupSameAsIfo = read.ifo && scratch == *read.ifo;
            if (!read.bupSameAsIfo) read.bup = scratch;
        });
    return read;
}

// Each domain's files are measured, or read whole, on one of several
// threads: over a thousand of them, each a wait on the system. Nothing that
// fails is kept, so the layout meets it again in its own order and says it
// in its words.
void FolderSource::readAhead()
{
    std::vector<DomainRead> domains(folder_.titleSets.size() + 1);
    runSideBySide(READ_AHEAD_THREADS, [&](size_t part) {
        SectorBytes scratch;
        for (size_t t = part; t < domains.size(); t += READ_AHEAD_THREADS)
            domains[t] = readDomain(static_cast<unsigned>(t), scratch);
    });
    for (size_t t = 0; t < domains.size(); ++t) {
        DomainRead& read = domains[t];
        sizes_.insert(read.vobSizes.begin(), read.vobSizes.end());
        const auto titleSet = static_cast<unsigned>(t);
        if (read.ifo) bytes_[ifoName(titleSet)] = std::move(*read.ifo);
        if (read.bup) bytes_[bupName(titleSet)] = std::move(*read.bup);
        if (read.bupSameAsIfo) sameAs_[bupName(titleSet)] = ifoName(titleSet);
    }
}

const FilePlaces& FolderSource::places()
{
    if (places_) return *places_;
    readAhead();
    Layout layout;
    auto bytesOf = [&](const std::string& name) -> uint64_t {
        if (const SectorBytes* held = heldBytes(name)) return held->size();
        if (const auto known = sizes_.find(name); known != sizes_.end()) return known->second;
        const std::optional<uint64_t> size = sizeOf(name);
        if (!size) throw HostError("cannot be measured", shownPath(name));
        return *size;
    };
    auto has = [&](const std::string& name) { return names_.count(name) != 0; };
    const SectorBytes& vmg = navigationBytes(ifoName(0));
    for (unsigned titleSet = 0; titleSet <= folder_.titleSets.size(); ++titleSet) {
        if (!has(ifoName(titleSet))) continue;
        const SectorBytes& ifo = navigationBytes(ifoName(titleSet));
        const std::optional<uint64_t> wanted =
            titleSet == 0 ? std::optional<uint64_t>(0) : titleSetStart(vmg, titleSet);
        const uint64_t start = layout.place(ifoName(titleSet), ifo.size(), wanted);
        const bool menu = has(vobName(titleSet, 0));
        if (menu)
            layout.place(vobName(titleSet, 0), bytesOf(vobName(titleSet, 0)),
                         fieldStart(ifo, nav::MENU_VOBS_SECTOR_OFFSET, start));
        // Without a menu, image makers put the title VOB files right after
        // the IFO, whatever its IFO records.
        for (unsigned k = 1; titleSet != 0 && has(vobName(titleSet, k)); ++k)
            layout.place(vobName(titleSet, k), bytesOf(vobName(titleSet, k)),
                         k == 1 && menu ? fieldStart(ifo, nav::VTSTT_VOBS_SECTOR_OFFSET, start) : std::nullopt);
        if (has(bupName(titleSet))) {
            const uint64_t bupBytes = navigationBytes(bupName(titleSet)).size();
            layout.place(bupName(titleSet), bupBytes, bupStart(ifo, start, bupBytes));
        }
    }
    places_ = layout.take();
    for (const auto& [name, place] : *places_) byStart_[place.sector] = name;
    return *places_;
}

std::optional<SectorBytes> FolderSource::sectorAt(uint64_t sector)
{
    const FilePlaces& files = places();
    auto after = byStart_.upper_bound(sector);
    if (after == byStart_.begin()) return SectorBytes(SECTOR_BYTES, 0);
    const std::string& name = std::prev(after)->second;
    const FilePlace& place = files.at(name);
    if (sector >= place.sector + place.sectors())
        return after == byStart_.end() ? std::nullopt : std::optional<SectorBytes>(SectorBytes(SECTOR_BYTES, 0));
    SectorBytes bytes(SECTOR_BYTES, 0);
    const uint64_t offset = (sector - place.sector) * SECTOR_BYTES;
    if (const SectorBytes* held = heldBytes(name)) {
        std::copy_n(held->begin() + static_cast<std::ptrdiff_t>(offset),
                    std::min<uint64_t>(SECTOR_BYTES, held->size() - offset), bytes.begin());
        return bytes;
    }
    ReadOnlyFile& file = fileOf(name);
    if (!file.readAt(offset, bytes.data(), bytes.size()))
        throw HostError("cannot be read: " + file.failure(), shownPath(name));
    return bytes;
}

SetModel folderModel(FolderSource& source) { return SetModel{source.places(), &source, "a disc of the folder"}; }

} // namespace ploverdane_cli
