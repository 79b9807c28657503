/*
 * Turns the findings of a walk into one verdict, and a verdict into its printed word and exit
 * status. imageVerdict asks damageIn first, so a single damaging finding outweighs any number of
 * others. remedyFor words the advice for one finding, by its kind, title set and file. No state is
 * kept between calls.
 */
#include "judge/verdict.h"

#include "base/command_options.h"
#include "judge/set_model.h"

namespace ploverdane_cli {
namespace {

std::string domainName(unsigned titleSet)
{
    return titleSet == 0 ? std::string("the Video Manager") : "title set " + std::to_string(titleSet);
}

} // namespace

const char* verdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::CONSISTENT: return "consistent";
    case Verdict::PLAYS: return "plays";
    case Verdict::NEEDS_FIX: return "needs-fix";
    case Verdict::DOES_NOT_PLAY: return "does-not-play";
    case Verdict::DAMAGED: return "damaged";
    }
    // Reached only by a value outside the enum; without a default, compilers can warn about a
    // verdict that lacks a name.
    return "damaged";
}

int exitStatusFor(Verdict verdict)
{
    switch (verdict) {
    case Verdict::CONSISTENT:
    case Verdict::PLAYS: return EXIT_CONSISTENT;
    case Verdict::NEEDS_FIX:
    case Verdict::DOES_NOT_PLAY: return EXIT_WOULD_CHANGE;
    case Verdict::DAMAGED: break;
    }
    // DAMAGED breaks out to here, so a value outside the enum counts as failed too.
    return EXIT_FAILED;
}

Verdict imageVerdict(const std::vector<PlayerFinding>& findings)
{
    if (!damageIn(findings).empty()) return Verdict::DAMAGED;
    return findings.empty() ? Verdict::PLAYS : Verdict::DOES_NOT_PLAY;
}

std::vector<PlayerFinding> damageIn(const std::vector<PlayerFinding>& findings)
{
    std::vector<PlayerFinding> damage;
    for (const PlayerFinding& finding : findings)
        if (isDamage(finding.kind)) damage.push_back(finding);
    return damage;
}

std::string remedyFor(const PlayerFinding& damage)
{
    // A finding that names no title set is worded as the Video Manager's.
    const unsigned titleSet = damage.titleSet.value_or(0);
    const std::string author = "re-author " + domainName(titleSet) + ": ";
    // With no file recorded, the menu flag picks one: title set 3 gives vobName(3, 0) for menus,
    // vobName(3, 1) otherwise.
    const std::string file = damage.file.value_or(vobName(titleSet, damage.menu ? 0 : 1));
    switch (damage.kind) {
    case PlayerFindingKind::NO_NAVIGATION_PACK:
    case PlayerFindingKind::OTHER_NAVIGATION_PACK:
    case PlayerFindingKind::PAST_END:
        return author + "the " + (damage.menu ? "menu cells" : "cells") + " of " + file + " do not start where " +
            ifoName(titleSet) + " says";
    case PlayerFindingKind::VOBU_MAP_OUTSIDE:
    case PlayerFindingKind::VOBU_MAP_NOT_ASCENDING:
        return author + "the VOBU address map in " + ifoName(titleSet) + " does not fit " + file;
    case PlayerFindingKind::NO_TITLE_SET:
    case PlayerFindingKind::NO_TITLE_IN_SET: return "re-author the Video Manager: " + damage.text;
    default: return "author the set again: " + damage.text;
    }
}

} // namespace ploverdane_cli
