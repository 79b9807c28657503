// Sets and helpers shared by the reallocation pass tests.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "ploverdane.h"
#include "support/expected_layout.h"
#include "support/failure_table.h"
#include "support/set_builder.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace ploverdane_test {

// A provider ID that is no leading part of "DVD-VR01": the strict checks.
inline const char* STRICT_PROVIDER = "PLOVERDANE TEST";

// A VMG with a 4-sector menu, title set 1 with a 3-sector menu and title
// VOBs of 10 and 20 sectors, title set 2 with one of 5; strict size checks,
// consistent.
inline SetPlan twoTitleSets()
{
    SetPlan plan;
    plan.providerId = STRICT_PROVIDER;
    plan.vmg.menuVob = VobSize(4);
    plan.titleSets = {titleSet({10, 20}, VobSize(3)), titleSet({5})};
    return plan;
}

// Where its files lie, by hand: VMG 3 + 4 + 3; title set 1 at 10, 3 + 3 +
// 30 + 3; title set 2 at 49, 3 + 5 + 3.
inline ExpectedLayout twoTitleSetsLayout()
{
    return handWorkedLayout({9, 2, 3}, {{10, 38, 2, 3, 6}, {49, 10, 2, 0, 3}});
}

// The same with VMG_EA and both title starts stale.
inline SetPlan staleTwoTitleSets()
{
    SetPlan plan = twoTitleSets();
    plan.vmg.fields.vmgEa = 1;
    plan.titles = std::vector<Title>{{1, 1, 99}, {2, 1, 99}};
    return plan;
}

// The shared worked example with the strict size checks.
inline SetPlan strictWorkedExample()
{
    SetPlan plan = workedExample();
    plan.providerId = STRICT_PROVIDER;
    return plan;
}

// The worked example repaired, by hand: VMG 12 + 100 + 12 sectors; title
// set 1 at 124, its title VOBs after its 20-sector IFO, 20 + 525,287 + 20.
inline ExpectedLayout workedExampleLayout() { return handWorkedLayout({123, 11, 12}, {{124, 525326, 19, 0, 20}}); }

// Three title sets with menus and several title VOBs, stale everywhere.
inline SetPlan staleThreeTitleSets()
{
    SetPlan plan;
    plan.providerId = STRICT_PROVIDER;
    plan.vmg.menuVob = VobSize(7);
    plan.vmg.fields.vmgEa = 5;
    plan.titleSets = {titleSet({10, 11, 12}, VobSize(5)), titleSet({20}), titleSet({30, 31}, VobSize(2), 4)};
    plan.titleSets[0].fields.vtsEa = 1;
    plan.titleSets[1].fields.vtsiEa = 9;
    plan.titleSets[2].fields.vtsttVobsSa = 3;
    plan.titles = std::vector<Title>{{1, 1, 99}, {2, 1, 99}, {3, 1, 99}, {3, 2, 99}};
    return plan;
}

// That set repaired, by hand: VMG 3 + 7 + 3 = 13 sectors; title set 1 at 13,
// 3 + 5 + 33 + 3 = 44; title set 2 at 57, 3 + 20 + 3 = 26; title set 3 at
// 83, 4 + 2 + 61 + 4.
inline ExpectedLayout staleThreeTitleSetsLayout()
{
    return handWorkedLayout({12, 2, 3}, {{13, 43, 2, 3, 8}, {57, 25, 2, 0, 3}, {83, 70, 3, 4, 6}});
}

} // namespace ploverdane_test
