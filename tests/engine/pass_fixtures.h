// Sets and helpers shared by the reallocation pass tests.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "ploverdane.h"
#include "support/expected_layout.h"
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

struct RunOutcome {
    int32_t result = 0;
    LastErrorInfo info{};
    std::string log;
};

inline RunOutcome runOn(TestHost& host)
{
    LogFileEnv log;
    RunOutcome outcome;
    outcome.result = host.run();
    MirvalenGetLastErrorInfo(&outcome.info);
    outcome.log = log.text();
    return outcome;
}

inline std::string recordedName(const LastErrorInfo& info)
{
    if ((info.flags & FILENAME_VALID) == 0) return "";
    return std::string(info.fileName, strnlen(info.fileName, sizeof info.fileName));
}

// Where the status record says a run failed.
struct Location {
    uint16_t bits; // DOMAIN_VALID | VTS_VALID | VOB_FILE_VALID
    int32_t domain;
    uint8_t vts;
    uint8_t vob;
};

inline const Location VMG{DOMAIN_VALID, DOMAIN_VMG, 0, 0};
inline Location vts(uint8_t t) { return {DOMAIN_VALID | VTS_VALID, DOMAIN_VTS, t, 0}; }
inline Location vob(uint8_t t, uint8_t file)
{
    return {DOMAIN_VALID | VTS_VALID | VOB_FILE_VALID, DOMAIN_VTS, t, file};
}

// The numbers count only where their bit is set.
inline void expectLocation(const LastErrorInfo& info, const Location& expected)
{
    EXPECT_EQ(info.flags & (DOMAIN_VALID | VTS_VALID | VOB_FILE_VALID), expected.bits);
    EXPECT_EQ(info.domain, expected.domain);
    if (expected.bits & VTS_VALID) {
        EXPECT_EQ(info.vtsNumber, expected.vts);
    }
    if (expected.bits & VOB_FILE_VALID) {
        EXPECT_EQ(info.vobFileNumber, expected.vob);
    }
}

} // namespace ploverdane_test
