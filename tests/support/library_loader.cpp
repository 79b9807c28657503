// The three exports for host-level tests on Windows, taken from PLOVERDANE.DLL
// at run time. The tests call Mirvalen() and friends as the SDK header
// declares them; these definitions forward each call to the function that
// GetProcAddress found in the loaded DLL. The test program never links the
// DLL or its import library, so it meets the DLL as a real host does: by file
// name, export name and calling convention, across a module boundary.
//
// The DLL is loaded at the first call: the file that PLOVERDANE_TEST_DLL
// names, else the one this build produced (PLOVERDANE_DLL_PATH). A DLL that
// cannot be loaded, or lacks an export, ends the program with a message.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <windows.h>

#include "ploverdane.h"

namespace {

// The header's own declarations give the types, calling convention included.
using MirvalenFn = decltype(&Mirvalen);
using GetVersionFn = decltype(&MirvalenGetVersion);
using GetLastErrorInfoFn = decltype(&MirvalenGetLastErrorInfo);

[[noreturn]] void giveUp(const std::string& what)
{
    std::fprintf(stderr, "library_loader: %s (Windows error %lu)\n", what.c_str(), GetLastError());
    std::fflush(stderr);
    std::_Exit(3);
}

const char* dllPath()
{
    const char* chosen = std::getenv("PLOVERDANE_TEST_DLL");
    return chosen != nullptr && *chosen != '\0' ? chosen : PLOVERDANE_DLL_PATH;
}

class LoadedDll {
public:
    LoadedDll() : path_(dllPath()), module_(LoadLibraryA(path_))
    {
        if (module_ == nullptr) giveUp(std::string("cannot load ") + path_);
        run = find<MirvalenFn>("Mirvalen");
        getVersion = find<GetVersionFn>("MirvalenGetVersion");
        getLastErrorInfo = find<GetLastErrorInfoFn>("MirvalenGetLastErrorInfo");
    }
    ~LoadedDll() { FreeLibrary(module_); }
    LoadedDll(const LoadedDll&) = delete;
    LoadedDll& operator=(const LoadedDll&) = delete;

    MirvalenFn run;
    GetVersionFn getVersion;
    GetLastErrorInfoFn getLastErrorInfo;

private:
    template <typename Fn>
    Fn find(const char* name) const
    {
        FARPROC found = GetProcAddress(module_, name);
        if (found == nullptr) giveUp(std::string("no export ") + name + " in " + path_);
        // Through void(*)(), the one function type that any other converts to quietly.
        return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(found));
    }

    const char* path_;
    HMODULE module_;
};

const LoadedDll& dll()
{
    static const LoadedDll loaded;
    return loaded;
}

} // namespace

extern "C" {

int32_t PLOVERDANE_CALL Mirvalen(DiscFileSet* fileSet, WorkStorage* storage) { return dll().run(fileSet, storage); }

uint16_t PLOVERDANE_CALL MirvalenGetVersion(void) { return dll().getVersion(); }

int32_t PLOVERDANE_CALL MirvalenGetLastErrorInfo(LastErrorInfo* out) { return dll().getLastErrorInfo(out); }

} // extern "C"
