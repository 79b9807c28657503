#include "interface/run_frame.h"

#include <cstdlib>
#include <new>

#include "common/log_sink.h"
#include "common/mirvalen_exception.h"
#include "common/status_record.h"
#include "common/structure_fields.h"
#include "engine/allocation_table.h"
#include "engine/patch_list.h"
#include "engine/reallocation_pass.h"
#include "files/file_set_loading.h"
#include "files/patch_context.h"
#include "report/allocation_report.h"
#include "report/result_report.h"

namespace ploverdane {
namespace {

constexpr uint16_t VERSION_NUMBER = PLOVERDANE_VERSION;

// What one run owns; released when the run returns, whatever happened.
struct RunResources {
    HandleList handles;
    PatchList patches;
    AllocationTable allocation;
};

void openLogFromEnvironment()
{
    const char* path = std::getenv("PLOVERDANE_LOG");
    if (path == nullptr) return;
    logPrintf("Logging to file: %s\n", path); // before the open: reaches no file
    openLog(path);
}

// The host is asked twice: once for the test, once for the count it keeps.
uint8_t checkedTitleSetCount(PatchContext& context)
{
    if (context.titleSetCount() > MAX_TITLE_SETS) raiseError(ERR_TOO_MANY_TITLE_SETS);
    return static_cast<uint8_t>(context.titleSetCount());
}

// The allocation as read, every change as it is written, the allocation as
// patched.
void applyAndReport(RunResources& run)
{
    reportAllocation(run.allocation, false);
    applyModifications(run.patches);
    reportAllocation(run.allocation, true);
}

void runGuardedSteps(PatchContext& context, RunResources& run)
{
    // Null objects are a host fault; fail the run instead of crashing.
    if (!context.hasHostObjects()) raiseError(ERR_INTERNAL);
    const uint16_t version = versionAfterReset();
    logPrintf("Version: %d.%02d\n", version & 0xFF, version >> 8);
    logPrintf("Flags: %#lx\n", static_cast<unsigned long>(context.setFlags()));
    const uint8_t titleSetCount = checkedTitleSetCount(context);
    loadFileSet(context, run.handles, titleSetCount);
    runReallocationPass(context, run.handles, titleSetCount, run.allocation, run.patches);
    applyAndReport(run);
    flushModifiedCopies(run.handles);
}

void guardedBlock(PatchContext& context, RunResources& run)
{
    try {
        runGuardedSteps(context, run);
    } catch (const Mirvalen::_mirvalen_exception& failure) {
        recordFailure(failure.code, failure.fileName());
    } catch (const std::bad_alloc&) {
        // Wherever memory ran out: one code for it (see ERR_OUT_OF_MEMORY).
        statusRecord().errorCode = ERR_OUT_OF_MEMORY;
    } catch (...) {
        statusRecord().errorCode = ERR_INTERNAL;
    }
}

// After the status is final: a handle that fails to clean up is noted in the
// log and the others are still finished and closed.
void finishAndCloseHandles(HandleList& handles, bool success)
{
    for (std::size_t slot = 0; slot < handles.size(); ++slot) {
        if (!handles[slot]) continue;
        try {
            handles[slot]->finish(success);
            handles[slot]->close();
        } catch (const Mirvalen::_mirvalen_exception& failure) {
            logPrintf("cleanup of handle %ld failed: error code %d\n", static_cast<long>(slot),
                      static_cast<int>(failure.code));
        } catch (...) {
            logPrintf("cleanup of handle %ld failed\n", static_cast<long>(slot));
        }
        handles[slot].reset();
    }
}

} // namespace

uint16_t versionAfterReset()
{
    resetStatus();
    return VERSION_NUMBER;
}

int32_t runMirvalen(DiscFileSet* fileSet, WorkStorage* storage) noexcept
{
    RunResources run;
    resetStatus();
    openLogFromEnvironment();
    logPrintf("BEGIN Ploverdane\n\n");
    PatchContext context(fileSet, storage);
    guardedBlock(context, run);
    logResult();
    run.patches.clear();
    finishAndCloseHandles(run.handles, statusRecord().errorCode == 0);
    logPrintf("\nEND Ploverdane\n");
    closeLog();
    return statusRecord().errorCode;
}

} // namespace ploverdane
