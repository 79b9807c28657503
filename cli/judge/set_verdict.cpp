#include "judge/set_verdict.h"

#include "base/screen_numbers.h"

namespace ploverdane_cli {
namespace {

bool isSet(uint32_t address) { return address != UNSET_ADDRESS; }

std::string domainName(unsigned titleSet)
{
    return titleSet == 0 ? "the Video Manager" : "title set " + std::to_string(titleSet);
}

// Walks the files in the set's order, each at its recorded place, and
// notes the sectors between them; the first file placed before the end of
// the one before it (or a place that cannot be read) ends the walk.
class Placement {
public:
    // The next file, name, starts at sector start and takes sectors.
    bool place(uint64_t start, uint64_t sectors, const std::string& name)
    {
        if (start < cursor_) return false;
        if (start > cursor_) unused_.push_back({cursor_, start - cursor_, previous_, endedDomain_});
        cursor_ = start + sectors;
        previous_ = name;
        endedDomain_.reset();
        return true;
    }
    // The domain ends with its BUP: what follows lies after the domain.
    void endDomain(unsigned titleSet) { endedDomain_ = titleSet; }
    std::vector<UnusedSpan> takeUnused() { return std::move(unused_); }

private:
    uint64_t cursor_ = 0;
    std::string previous_;
    std::optional<unsigned> endedDomain_;
    std::vector<UnusedSpan> unused_;
};

// The domain's files at their recorded places; false when they cannot be
// realised by padding alone.
bool placeDomain(const DomainReport& domain, Placement& placement)
{
    const DomainAddresses& recorded = domain.recorded;
    const bool titleSet = domain.titleSet != 0;
    if (!domain.present || !isSet(recorded.start) || !isSet(recorded.endAddress) || !isSet(recorded.ifoEndAddress) ||
        !isSet(recorded.menuVobStart) || (titleSet && !isSet(recorded.titleVobStart)) || domain.files.size() < 2)
        return false;
    const uint64_t start = recorded.start;
    const MeasuredFile& ifo = domain.files.front();
    const MeasuredFile& bup = domain.files.back();
    // The IFO's recorded end is where its real last sector is.
    if (uint64_t{recorded.ifoEndAddress} + 1 != ifo.sectors) return false;
    if (!placement.place(start, ifo.sectors, ifo.name)) return false;
    size_t next = 1;
    const bool hasMenu = domain.computed.menuVobStart != 0;
    if (hasMenu != (recorded.menuVobStart != 0)) return false;
    if (hasMenu) {
        const MeasuredFile& menu = domain.files[next++];
        if (!placement.place(start + recorded.menuVobStart, menu.sectors, menu.name)) return false;
    }
    // Without a menu, image makers put the title VOB files right after the
    // IFO, whatever its IFO records (genisoimage pads only before a menu and
    // after it): a gap there is no gap they keep.
    if (titleSet && !hasMenu && recorded.titleVobStart != ifo.sectors) return false;
    // The title VOB files share one recorded start: they lie back to back.
    uint64_t vobStart = start + (titleSet ? uint64_t{recorded.titleVobStart} : 0);
    for (; next + 1 < domain.files.size(); ++next) {
        if (!placement.place(vobStart, domain.files[next].sectors, domain.files[next].name)) return false;
        vobStart += domain.files[next].sectors;
    }
    // The BUP ends where the domain's recorded end is.
    const uint64_t end = start + uint64_t{recorded.endAddress} + 1;
    if (end < bup.sectors || !placement.place(end - bup.sectors, bup.sectors, bup.name)) return false;
    placement.endDomain(domain.titleSet);
    return true;
}

// Each BUP field the library repairs holds what its IFO's does: every
// change of one comes with the same change of the other.
bool bupsMirrorIfos(const std::vector<FieldChange>& changes)
{
    for (const ChangeLine& line : changeLines(changes))
        if (!line.alikeFile) return false;
    return true;
}

// Every title of a title set points at its recorded start.
bool titlesShareStarts(const RunReport& report, const std::vector<FieldChange>& changes,
                       const std::optional<std::vector<uint8_t>>& titleSetOfTitle)
{
    bool anyTitleMoves = false;
    for (const FieldChange& change : changes) anyTitleMoves = anyTitleMoves || change.title.has_value();
    if (!titleSetOfTitle) return !anyTitleMoves;
    for (size_t i = 0; i < titleSetOfTitle->size(); ++i) {
        const unsigned titleSet = (*titleSetOfTitle)[i];
        if (titleSet == 0 || titleSet >= report.domains.size()) return false;
        const DomainReport& domain = report.domains[titleSet];
        uint32_t pointsAt = domain.computed.start;
        for (const FieldChange& change : changes)
            if (change.title == i + 1) pointsAt = change.patch.oldValue;
        if (pointsAt != domain.recorded.start) return false;
    }
    return true;
}

std::string spanText(const UnusedSpan& span) { return screenNumber(span.sectors) + " after " + span.after(); }

} // namespace

std::string UnusedSpan::after() const { return afterDomain ? domainName(*afterDomain) : afterFile; }

SetVerdict judgeSet(const RunReport& report, const std::vector<FieldChange>& changes,
                    const std::optional<std::vector<uint8_t>>& titleSetOfTitle)
{
    Placement placement;
    bool inOrder = true;
    for (const DomainReport& domain : report.domains)
        if (inOrder) inOrder = placeDomain(domain, placement);
    SetVerdict set;
    set.unused = placement.takeUnused();
    if (changes.empty()) set.verdict = Verdict::CONSISTENT;
    else if (inOrder && !set.unused.empty() && bupsMirrorIfos(changes) &&
             titlesShareStarts(report, changes, titleSetOfTitle))
        set.verdict = Verdict::PLAYS;
    return set;
}

Verdict verdictFor(const SetVerdict& set, bool pack)
{
    return pack && set.verdict == Verdict::PLAYS ? Verdict::NEEDS_FIX : set.verdict;
}

Verdict folderVerdict(const SetVerdict& set, bool damaged, bool interrupted, bool pack)
{
    if (damaged) return Verdict::DAMAGED;
    return interrupted ? Verdict::NEEDS_FIX : verdictFor(set, pack);
}

std::string unusedText(const std::vector<UnusedSpan>& unused, const std::string& verb)
{
    uint64_t total = 0;
    for (const UnusedSpan& span : unused) total += span.sectors;
    // "is"/"was" for one sector.
    const std::string verbFor = total != 1 ? verb : verb == "are" ? "is" : "was";
    if (unused.size() == 1) return sectorCount(total) + " after " + unused[0].after() + " " + verbFor + " unused";
    std::string text = sectorCount(total) + " " + verbFor + " unused: ";
    for (size_t i = 0; i < unused.size(); ++i) {
        if (i != 0) text += i + 1 == unused.size() ? " and " : ", ";
        text += spanText(unused[i]);
    }
    return text;
}

} // namespace ploverdane_cli
