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

// The shared worked example with the strict size checks.
inline SetPlan strictWorkedExample()
{
    SetPlan plan = workedExample();
    plan.providerId = STRICT_PROVIDER;
    return plan;
}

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

} // namespace ploverdane_test
