#include "screen/set_explanation.h"

#include <map>

namespace ploverdane_cli {
namespace {

bool isSet(uint32_t address) { return address != UNSET_ADDRESS; }

// The IFO and BUP whose real size differs from what the IFO records, the
// ones of the same sizes together.
void addFileSizes(const DomainReport& domain, std::vector<Diagnosis>& diagnoses)
{
    for (const MeasuredFile& file : domain.files) {
        if (!file.recordedSectors || *file.recordedSectors == file.sectors) continue;
        if (!diagnoses.empty() && diagnoses.back().kind == Finding::FILE_SIZE &&
            diagnoses.back().sectors == file.sectors && diagnoses.back().recordedSectors == *file.recordedSectors) {
            diagnoses.back().files.push_back(file.name);
            continue;
        }
        Diagnosis diagnosis{Finding::FILE_SIZE};
        diagnosis.sectors = file.sectors;
        diagnosis.recordedSectors = *file.recordedSectors;
        diagnosis.files = {file.name};
        diagnoses.push_back(diagnosis);
    }
}

// With the IFO of the right size, a menu or title VOB start that differs is
// a fault of its own; otherwise it only follows the IFO.
void addMisplacedFiles(const DomainReport& domain, std::vector<Diagnosis>& diagnoses)
{
    for (const Diagnosis& diagnosis : diagnoses)
        if (diagnosis.kind == Finding::FILE_SIZE) return;
    const std::pair<const char*, uint32_t DomainAddresses::*> starts[] = {
        {"menu", &DomainAddresses::menuVobStart},
        {"title VOB files", &DomainAddresses::titleVobStart},
    };
    for (const auto& [what, start] : starts) {
        const uint32_t recorded = domain.recorded.*start, computed = domain.computed.*start;
        if (recorded == computed || !isSet(recorded) || !isSet(computed)) continue;
        Diagnosis diagnosis{Finding::FILES_MISPLACED};
        diagnosis.files = {what};
        diagnosis.recordedSectors = recorded;
        diagnosis.sectors = computed;
        diagnoses.push_back(diagnosis);
    }
}

// The domain before, placed where it is recorded, with its files as they
// are: an overlap, a gap, or a move it passes on.
void addPlaceAfter(const DomainReport& domain, const DomainReport& previous, std::vector<Diagnosis>& diagnoses)
{
    const int64_t start = domain.recorded.start;
    const int64_t previousEnd = int64_t{previous.recorded.start} + static_cast<int64_t>(previous.sectors()) - 1;
    Diagnosis diagnosis{Finding::MOVES_WITH};
    diagnosis.previous = previous.titleSet;
    diagnosis.previousEnd = static_cast<uint64_t>(previousEnd);
    if (start <= previousEnd) {
        diagnosis.kind = Finding::OVERLAP;
        diagnosis.sectors = static_cast<uint64_t>(previousEnd - start + 1);
    } else if (start > previousEnd + 1) {
        const bool dvdauthor = previous.titleSet == 0 && domain.titleSet == 1 &&
            start == DVDAUTHOR_FIRST_TITLE_SET_SECTOR && previousEnd + 1 < start;
        diagnosis.kind = dvdauthor ? Finding::DVDAUTHOR_GAP : Finding::GAP;
        diagnosis.sectors = static_cast<uint64_t>(start - previousEnd - 1);
    } else if (domain.recorded.start == domain.computed.start) {
        return;
    }
    diagnoses.push_back(diagnosis);
}

// The titles that a fix points at the computed start, by the old value they hold.
std::map<uint32_t, std::vector<unsigned>> titlesToMove(unsigned titleSet, const std::vector<FieldChange>& changes)
{
    std::map<uint32_t, std::vector<unsigned>> titles;
    for (const FieldChange& change : changes) {
        if (!change.title || change.titleSet != titleSet) continue;
        std::vector<unsigned>& list = titles[change.patch.oldValue];
        // The IFO's line and the BUP's name the same title.
        if (list.empty() || list.back() != *change.title) list.push_back(*change.title);
    }
    return titles;
}

void addTitles(const DomainReport& domain, const std::vector<FieldChange>& changes, std::vector<Diagnosis>& diagnoses)
{
    for (const auto& [oldValue, titles] : titlesToMove(domain.titleSet, changes)) {
        Diagnosis diagnosis{oldValue == domain.recorded.start ? Finding::TITLES_AT_OLD_PLACE
                                                              : Finding::TITLES_ELSEWHERE};
        diagnosis.titles = titles;
        diagnosis.pointsAt = oldValue;
        diagnoses.push_back(diagnosis);
    }
}

std::vector<Diagnosis> diagnosesOf(const DomainReport& domain, const DomainReport* previous,
                                   const std::vector<FieldChange>& changes)
{
    std::vector<Diagnosis> diagnoses;
    if (!domain.present) {
        Diagnosis diagnosis{Finding::NOT_PRESENT};
        for (const auto& [oldValue, titles] : titlesToMove(domain.titleSet, changes))
            diagnosis.titles.insert(diagnosis.titles.end(), titles.begin(), titles.end());
        diagnoses.push_back(diagnosis);
        return diagnoses;
    }
    addFileSizes(domain, diagnoses);
    addMisplacedFiles(domain, diagnoses);
    if (domain.titleSet != 0 && !isSet(domain.recorded.start)) {
        diagnoses.push_back(Diagnosis{Finding::NO_TITLE});
        return diagnoses;
    }
    if (previous != nullptr) addPlaceAfter(domain, *previous, diagnoses);
    addTitles(domain, changes, diagnoses);
    return diagnoses;
}

} // namespace

std::vector<DomainExplanation> explainSet(const RunReport& report, const std::vector<FieldChange>& changes)
{
    std::vector<DomainExplanation> explanations;
    // The last domain before that has files and a recorded place.
    const DomainReport* previous = nullptr;
    for (const DomainReport& domain : report.domains) {
        explanations.push_back({&domain, diagnosesOf(domain, previous, changes)});
        if (domain.present && isSet(domain.recorded.start)) previous = &domain;
    }
    return explanations;
}

} // namespace ploverdane_cli
