/*
 * Writes the outcome of a run to the log from the shared status record: success when errorCode is
 * 0, otherwise the error code followed by those details whose valid bits are set in flags.
 */
#include "report/result_report.h"

#include "common/log_sink.h"
#include "common/status_record.h"

namespace ploverdane {
namespace {

void logLocation(const LastErrorInfo& record)
{
    if ((record.flags & DOMAIN_VALID) == 0) return;
    if (record.domain == DOMAIN_VMG) {
        logPrintf("  domain: VMG\n");
        return;
    }
    if (record.domain != DOMAIN_VTS) {
        logPrintf("  domain: unknown\n");
        return;
    }
    logPrintf("  domain: VTS#%ld\n", static_cast<long>(record.vtsNumber));
    if (record.flags & VOB_FILE_VALID) logPrintf("  VTSTT_VOBS_file: %ld\n", static_cast<long>(record.vobFileNumber));
}

} // namespace

void logResult()
{
    const LastErrorInfo& record = statusRecord();
    logPrintf("\nresult:\n");
    if (record.errorCode == 0) {
        logPrintf("  succeeded.\n\n");
        return;
    }
    logPrintf("  error code: %d\n", static_cast<int>(record.errorCode));
    // The precision stops the read at 260 characters, even when fileName has no terminator before
    // that.
    if (record.flags & FILENAME_VALID) logPrintf("  filename: %.260s\n", record.fileName);
    logLocation(record);
    logPrintf("\n");
}

} // namespace ploverdane
