/*
 * Sorts the kinds of finding in two ways: by the name that --json gives each, and by whether a fix
 * of the addresses can mend it.
 */
#include "judge/finding.h"

namespace ploverdane_cli {

const char* playerFindingName(PlayerFindingKind kind)
{
    // Has no default, so that a compiler that warns of unhandled enumerators can point out a new
    // kind without a name.
    switch (kind) {
    case PlayerFindingKind::NO_UDF: return "noUdf";
    case PlayerFindingKind::FILE_SYSTEMS_DISAGREE: return "fileSystemsDisagree";
    case PlayerFindingKind::SPLIT_FILE: return "splitFile";
    case PlayerFindingKind::NOT_AT_ADDRESS: return "notAtAddress";
    case PlayerFindingKind::NO_FILE: return "noFile";
    case PlayerFindingKind::NO_IDENTIFIER: return "noIdentifier";
    case PlayerFindingKind::BUP_BEFORE_IFO: return "bupBeforeIfo";
    case PlayerFindingKind::VOBS_APART: return "vobsApart";
    case PlayerFindingKind::NO_NAVIGATION_PACK: return "noNavigationPack";
    case PlayerFindingKind::OTHER_NAVIGATION_PACK: return "otherNavigationPack";
    case PlayerFindingKind::PAST_END: return "pastEnd";
    case PlayerFindingKind::NO_TITLE_SET: return "noTitleSet";
    case PlayerFindingKind::NO_TITLE_IN_SET: return "noTitleInSet";
    case PlayerFindingKind::VOBU_MAP_OUTSIDE: return "vobuMapOutside";
    case PlayerFindingKind::VOBU_MAP_NOT_ASCENDING: return "vobuMapNotAscending";
    }
    // Reached only by a value that is none of the enumerators.
    return "unknown";
}

bool isDamage(PlayerFindingKind kind)
{
    switch (kind) {
    case PlayerFindingKind::NO_IDENTIFIER:
    case PlayerFindingKind::NO_NAVIGATION_PACK:
    case PlayerFindingKind::OTHER_NAVIGATION_PACK:
    case PlayerFindingKind::PAST_END:
    case PlayerFindingKind::NO_TITLE_SET:
    case PlayerFindingKind::NO_TITLE_IN_SET:
    case PlayerFindingKind::VOBU_MAP_OUTSIDE:
    case PlayerFindingKind::VOBU_MAP_NOT_ASCENDING: return true;
    // Here a new kind raises no such warning: it counts as no damage until it is listed above.
    default: return false;
    }
}

} // namespace ploverdane_cli
