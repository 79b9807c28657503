/*
 * Stops a run on a set with whole files missing, by throwing at the first gap found. Two checks
 * run in turn: title sets that the Video Manager's IFO lists but that have no file, then holes in
 * a title set's VOB numbers. The first passes quietly when there is no listing to read; the second
 * uses only what the folder scan recorded.
 */
#include "folder/complete_set.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/host_error.h"
#include "folder/title_set_listing.h"

namespace ploverdane_cli {
namespace {

// More titles than this are counted, not listed, to keep the line short.
constexpr size_t LISTED_TITLES = 10;

std::string numberList(const std::vector<unsigned>& numbers)
{
    // Titles 1 to 12 give "1, 2, ..., 10 and 2 more": the " and " before the last number is used
    // only when the whole list fits.
    const size_t listed = std::min(numbers.size(), LISTED_TITLES);
    std::string text;
    for (size_t i = 0; i < listed; ++i) {
        if (i > 0) text += (i + 1 == numbers.size()) ? " and " : ", ";
        text += std::to_string(numbers[i]);
    }
    if (listed < numbers.size()) text += " and " + std::to_string(numbers.size() - listed) + " more";
    return text;
}

// "(titles 4 and 5 play from it)"
std::string titlesText(const TitleSetListing& listing, unsigned titleSet)
{
    if (!listing.titleSetOfTitle) return "";
    const std::vector<unsigned> titles = listing.titlesOf(titleSet);
    if (titles.empty()) return " (no title plays from it)";
    if (titles.size() == 1) return " (title " + std::to_string(titles[0]) + " plays from it)";
    return " (titles " + numberList(titles) + " play from it)";
}

void refuseListedButMissing(const VideoTsFolder& folder)
{
    if (!folder.vmg.ifo) return;
    const auto listing = readTitleSetListing(folder.accessPathOf(*folder.vmg.ifo));
    if (!listing) return;
    constexpr unsigned MAX_TITLE_SETS = 99;
    // Title sets count from 1, the vector from 0. A listed set past the vector's end has no file
    // either, so the size is tested before the element is read.
    for (unsigned t = 1; t <= std::min(listing->titleSetCount, MAX_TITLE_SETS); ++t) {
        if (t <= folder.titleSets.size() && folder.titleSets[t - 1].hasAnyFile()) continue;
        throw HostError("title set " + std::to_string(t) + " is listed in " + *folder.vmg.ifo +
                            titlesText(*listing, t) + ", but none of its files is in the folder",
                        folder.dir);
    }
}

std::string titleVobName(unsigned titleSet, size_t fileNumber)
{
    char name[16];
    std::snprintf(name, sizeof name, "VTS_%02u_%zu.VOB", titleSet, fileNumber);
    return name;
}

void refuseTitleVobGaps(const VideoTsFolder& folder)
{
    for (size_t i = 0; i < folder.titleSets.size(); ++i) {
        const DomainFiles& titleSet = folder.titleSets[i];
        if (!titleSet.titleVobAfterGap) continue;
        // The first missing number follows the files in titleVobs: with one file there, title set
        // 2 is reported as lacking VTS_02_2.VOB.
        throw HostError(titleVobName(static_cast<unsigned>(i + 1), titleSet.titleVobs.size() + 1) + " is missing; " +
                            *titleSet.titleVobAfterGap + " exists",
                        folder.dir);
    }
}

} // namespace

void refuseIncompleteSet(const VideoTsFolder& folder)
{
    refuseListedButMissing(folder);
    refuseTitleVobGaps(folder);
}

} // namespace ploverdane_cli
