// A host that hands out none (null) where the run needs an object: the
// group of the Video Manager, an IFO or BUP, a menu or title VOB. Each ends
// the run with ERR_INTERNAL where it happens, before anything is written,
// and leaves nothing behind.
#include <gtest/gtest.h>

#include "engine/pass_fixtures.h"

using namespace ploverdane_test;
namespace fs = std::filesystem;

namespace {

// Stale, so that a run that went on would write; with menus and two title
// VOB files in title set 1.
void staleSet(const fs::path& dir, HostOptions&) { build(staleTwoTitleSets(), dir); }

std::function<void(TestHost&)> none(const char* operation, int nth = 1)
{
    return [operation, nth](TestHost& host) { host.handOutNone(operation, nth); };
}

FailureRow handsOutNone(const char* name, std::function<void(TestHost&)> change, Location location)
{
    return {name, staleSet, ERR_INTERNAL, "", NameIs::Given, location, true, change};
}

const FailureRow MISSING[] = {
    handsOutNone("VmgGroupWhileLoading", none("GetVmgGroup"), VMG),
    handsOutNone("VmgGroupInThePass", none("GetVmgGroup", 2), VMG),
    handsOutNone("VmgIfo", none("VMG.GetIfo"), VMG),
    handsOutNone("VmgBup", none("VMG.GetBup"), VMG),
    handsOutNone("VmgMenuVob", none("VMG.GetMenuVob"), VMG),
    handsOutNone("TitleSetIfo", none("VTS1.GetIfo"), vts(1)),
    handsOutNone("TitleSetBup", none("VTS2.GetBup"), vts(2)),
    handsOutNone("TitleSetMenuVob", none("VTS1.GetMenuVob"), vts(1)),
    handsOutNone("SecondTitleVob", none("VTS1.GetTitleVob", 2), vob(1, 2)),
};

class MissingHostObject : public FailureTable {};

} // namespace

TEST_P(MissingHostObject, FailsTheRunAsAnInternalErrorAndLeavesNothingBehind) { runRow(); }

INSTANTIATE_TEST_SUITE_P(Table, MissingHostObject, ::testing::Combine(::testing::ValuesIn(MISSING), eachStorageMode()),
                         rowAndMode<FailureRow>);
