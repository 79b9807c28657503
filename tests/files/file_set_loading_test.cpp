// Binding the IFO and BUP files of every domain: which host calls, in which
// order, which slots, and where loading stops.
#include "files/file_set_loading.h"

#include <gtest/gtest.h>

#include "common/status_record.h"
#include "files/files_fixtures.h"
#include "support/set_builder.h"

using namespace ploverdane_test;
using ploverdane::HandleList;
namespace fs = std::filesystem;

namespace {

// Four title sets: 1 and 4 present, 2 offered without a group, 3 flagged
// VTS_NOT_PRESENT.
struct FourTitleSets {
    FourTitleSets()
    {
        SetPlan plan;
        plan.titleSets = {titleSet({4}), titleSet({4}), titleSet({4}), titleSet({4})};
        set = build(plan, dir.path());
        options.withoutGroup = {2};
        options.notPresent = {3};
    }
    // What the presence test of one file answers: its name's size.
    std::string presence(const std::string& label, const fs::path& path) const
    {
        return "GetName(" + label + ",null,0)=" + std::to_string(path.string().size() + 1);
    }

    TempDir dir;
    BuiltSet set;
    HostOptions options;
};

} // namespace

TEST(FileSetLoading, AsksForEveryPresentFileInOrderAndOpensNothing)
{
    FourTitleSets four;
    TestHost host(four.dir.path(), four.options);
    ploverdane::PatchContext context(host.fileSet(), host.storage());
    HandleList handles(3); // whatever a list held before is dropped
    ploverdane::loadFileSet(context, handles, 4);

    const std::vector<std::string> expected = {
        "GetVmgGroup",
        "VMG.GetIfo",
        four.presence("VIDEO_TS.IFO", four.set.vmg.ifo),
        "VMG.GetBup",
        four.presence("VIDEO_TS.BUP", four.set.vmg.bup),
        "GetTitleSetCount=4",
        "GetVtsGroup(0)",
        "VTS1.GetFlags",
        "VTS1.GetIfo",
        four.presence("VTS_01_0.IFO", four.set.titleSet(1).ifo),
        "VTS1.GetBup",
        four.presence("VTS_01_0.BUP", four.set.titleSet(1).bup),
        "GetTitleSetCount=4",
        "GetVtsGroup(1)",
        "GetTitleSetCount=4",
        "GetVtsGroup(2)",
        "VTS3.GetFlags",
        "GetTitleSetCount=4",
        "GetVtsGroup(3)",
        "VTS4.GetFlags",
        "VTS4.GetIfo",
        four.presence("VTS_04_0.IFO", four.set.titleSet(4).ifo),
        "VTS4.GetBup",
        four.presence("VTS_04_0.BUP", four.set.titleSet(4).bup),
    };
    EXPECT_EQ(host.calls(), expected);

    ASSERT_EQ(handles.size(), 10u);
    for (size_t slot = 0; slot < handles.size(); ++slot) {
        const bool bound = slot < 4 || slot >= 8; // VMG, title sets 1 and 4
        EXPECT_EQ(handles[slot] != nullptr, bound) << "slot " << slot;
    }
    // Slot 2t + 1 is the BUP of title set t.
    host.clearCalls();
    handles[9]->fullName();
    EXPECT_EQ(host.calls().front().rfind("GetName(VTS_04_0.BUP,", 0), 0u);
}

TEST(FileSetLoading, WithoutTitleSetsOnlyTheVideoManagerIsBound)
{
    FourTitleSets four;
    TestHost host(four.dir.path(), four.options);
    ploverdane::PatchContext context(host.fileSet(), host.storage());
    HandleList handles;
    ploverdane::loadFileSet(context, handles, 0);
    EXPECT_EQ(handles.size(), 2u);
    EXPECT_EQ(host.count("GetTitleSetCount"), 0);
    EXPECT_EQ(host.calls().back(), four.presence("VIDEO_TS.BUP", four.set.vmg.bup));
}

TEST(FileSetLoading, StopsAtTheFirstAbsentFileWithItsNameAndPlace)
{
    const struct {
        const char* missing;
        size_t slot;
        uint16_t location; // flags
        uint8_t vtsNumber;
    } cases[] = {
        {"VIDEO_TS.IFO", 0, DOMAIN_VALID, 0},
        {"VIDEO_TS.BUP", 1, DOMAIN_VALID, 0},
        {"VTS_03_0.IFO", 6, DOMAIN_VALID | VTS_VALID, 3},
        {"VTS_03_0.BUP", 7, DOMAIN_VALID | VTS_VALID, 3},
    };
    for (const auto& c : cases) {
        TempDir dir;
        SetPlan plan;
        plan.titleSets = {titleSet({4}), titleSet({4}), titleSet({4}), titleSet({4})};
        build(plan, dir.path());
        fs::remove(dir.path() / c.missing);
        TestHost host(dir.path());
        ploverdane::PatchContext context(host.fileSet(), host.storage());
        HandleList handles;
        ploverdane::resetStatus();

        EXPECT_EQ(failureOf([&] { ploverdane::loadFileSet(context, handles, 4); }),
                  (Failure{ERR_FILE_MISSING, c.missing}));
        EXPECT_EQ(host.calls().back(), std::string("GetName(") + c.missing + ",null,0)=0") << c.missing;
        // Nothing after it is asked for, and loading opens nothing: no name
        // was fetched.
        for (const std::string& call : host.calls()) {
            EXPECT_EQ(call.rfind("VTS4.", 0), std::string::npos) << c.missing << ": " << call;
            EXPECT_EQ(call.find(",buffer,"), std::string::npos) << c.missing << ": " << call;
        }
        // The absent file's handle is stored, so the run frame closes it.
        for (size_t slot = 0; slot < handles.size(); ++slot)
            EXPECT_EQ(handles[slot] != nullptr, slot <= c.slot) << c.missing << ", slot " << slot;
        const LastErrorInfo& status = ploverdane::statusRecord();
        EXPECT_EQ(status.flags, c.location) << c.missing;
        EXPECT_EQ(status.domain, c.vtsNumber ? DOMAIN_VTS : DOMAIN_VMG) << c.missing;
        if (c.vtsNumber) {
            EXPECT_EQ(status.vtsNumber, c.vtsNumber) << c.missing;
        }
    }
}

// A negative presence answer counts as present; the host's code surfaces when
// the name is fetched.
TEST(FileSetLoading, NegativePresenceAnswerCountsAsPresent)
{
    TempDir dir;
    build(SetPlan{}, dir.path());
    TestHost host(dir.path());
    host.answer("GetNameSize", 1, -42);
    ploverdane::PatchContext context(host.fileSet(), host.storage());
    HandleList handles;
    EXPECT_EQ(failureOf([&] { ploverdane::loadFileSet(context, handles, 0); }), Failure{});
    host.answer("GetNameSize", 3, -42);
    EXPECT_EQ(failureOf([&] { handles[0]->fullName(); }), (Failure{-42, std::nullopt}));
}
