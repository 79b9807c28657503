/*
 * Turns a kind of finding into a string literal, so the caller has nothing to free.
 */
#include "image/image_finding.h"

namespace ploverdane_cli {

const char* imageFindingName(ImageFindingKind kind)
{
    // There is no default label, so a compiler that checks enum switches can warn about a kind
    // added without a name. A value outside the enum falls through to "unknown".
    switch (kind) {
    case ImageFindingKind::NO_UDF: return "noUdf";
    case ImageFindingKind::FILE_SYSTEMS_DISAGREE: return "fileSystemsDisagree";
    case ImageFindingKind::SPLIT_FILE: return "splitFile";
    case ImageFindingKind::NOT_AT_ADDRESS: return "notAtAddress";
    case ImageFindingKind::NO_FILE: return "noFile";
    case ImageFindingKind::NO_IDENTIFIER: return "noIdentifier";
    case ImageFindingKind::BUP_BEFORE_IFO: return "bupBeforeIfo";
    case ImageFindingKind::VOBS_APART: return "vobsApart";
    case ImageFindingKind::NO_NAVIGATION_PACK: return "noNavigationPack";
    case ImageFindingKind::OTHER_NAVIGATION_PACK: return "otherNavigationPack";
    case ImageFindingKind::PAST_END: return "pastEnd";
    }
    return "unknown";
}

} // namespace ploverdane_cli
