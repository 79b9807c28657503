// A host that knows PLOVERDANE.DLL only by name, as a real one does: it loads
// the DLL at run time and finds the exports with GetProcAddress, so a wrong
// export name, calling convention or missing runtime DLL shows up here and
// not in a host linked against the import library.
//
//   smoke_host.exe [path of PLOVERDANE.DLL]
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <windows.h>

#include "ploverdane.h"

namespace {

using MirvalenFn = decltype(&Mirvalen);
using GetVersionFn = decltype(&MirvalenGetVersion);
using GetLastErrorInfoFn = decltype(&MirvalenGetLastErrorInfo);

int failures = 0;

void check(bool ok, const char* what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++failures;
}

template <typename Fn>
Fn findExport(HMODULE dll, const char* name)
{
    // Through void(*)(), the one function type that any other converts to quietly.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(dll, name)));
}

// A set that claims 100 title sets: the run must refuse it before it asks
// for any group, which makes the library raise and catch its exception.
class OversizedFileSet final : public DiscFileSet {
public:
    VmgFileGroup* GetVmgGroup() override { return nullptr; }
    uint32_t GetTitleSetCount() override { return 100; }
    VtsFileGroup* GetVtsGroup(uint32_t) override { return nullptr; }
    uint32_t GetFlags() override { return 0; }
};

class NoStorage final : public WorkStorage {
public:
    int32_t MakeTempFileName(char*, int32_t, int32_t) override { return -1; }
    int32_t AllocBuffer(void**, int32_t) override { return -1; }
    int32_t FreeBuffer(void*) override { return -1; }
};

// The record as copied out, with guard bytes behind it that must survive.
struct GuardedRecord {
    static constexpr unsigned char GUARD = 0xA5;
    unsigned char bytes[sizeof(LastErrorInfo) + 16];

    GuardedRecord() { std::memset(bytes, GUARD, sizeof bytes); }
    LastErrorInfo* record() { return reinterpret_cast<LastErrorInfo*>(bytes); }
    bool guardIntact() const
    {
        for (std::size_t i = sizeof(LastErrorInfo); i < sizeof bytes; ++i)
            if (bytes[i] != GUARD) return false;
        return true;
    }
    bool recordAllZero() const
    {
        for (std::size_t i = 0; i < sizeof(LastErrorInfo); ++i)
            if (bytes[i] != 0) return false;
        return true;
    }
};

struct Exports {
    MirvalenFn run;
    GetVersionFn getVersion;
    GetLastErrorInfoFn getLastErrorInfo;
};

void checkFreshState(const Exports& dll)
{
    check(dll.getVersion() == PLOVERDANE_VERSION, "MirvalenGetVersion() == 0x0E01");
    GuardedRecord copy;
    check(dll.getLastErrorInfo(copy.record()) == 0, "MirvalenGetLastErrorInfo() returns 0");
    check(copy.recordAllZero(), "status record of a freshly loaded DLL is all zero");
    check(copy.guardIntact(), "exactly 276 bytes copied");
}

void checkRefusedRun(const Exports& dll)
{
    OversizedFileSet fileSet;
    NoStorage storage;
    check(dll.run(&fileSet, &storage) == ERR_TOO_MANY_TITLE_SETS,
          "Mirvalen() refuses 100 title sets with ERR_TOO_MANY_TITLE_SETS");
    GuardedRecord copy;
    dll.getLastErrorInfo(copy.record());
    check(copy.record()->errorCode == ERR_TOO_MANY_TITLE_SETS, "status record holds the run's error code");
}

} // namespace

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "PLOVERDANE.DLL";
    HMODULE dll = LoadLibraryA(path);
    if (dll == nullptr) {
        // 126: the DLL, or a DLL that it imports, was not found.
        std::printf("FAIL LoadLibraryA(\"%s\"): error %lu\n", path, GetLastError());
        return 1;
    }
    const Exports exports{findExport<MirvalenFn>(dll, "Mirvalen"), findExport<GetVersionFn>(dll, "MirvalenGetVersion"),
                          findExport<GetLastErrorInfoFn>(dll, "MirvalenGetLastErrorInfo")};
    check(exports.run != nullptr, "export Mirvalen found");
    check(exports.getVersion != nullptr, "export MirvalenGetVersion found");
    check(exports.getLastErrorInfo != nullptr, "export MirvalenGetLastErrorInfo found");
    if (failures == 0) {
        checkFreshState(exports);
        checkRefusedRun(exports);
    }
    FreeLibrary(dll);
    std::printf("%s\n", failures == 0 ? "smoke host: all checks passed" : "smoke host: FAILED");
    return failures == 0 ? 0 : 1;
}
