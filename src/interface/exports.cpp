// The three exports. Nothing may leave them as an exception.
#include <cstring>

#include "common/status_record.h"
#include "interface/run_frame.h"
#include "ploverdane.h"

extern "C" {

PLOVERDANE_API int32_t PLOVERDANE_CALL Mirvalen(DiscFileSet* fileSet, WorkStorage* storage)
{
    return ploverdane::runMirvalen(fileSet, storage);
}

PLOVERDANE_API uint16_t PLOVERDANE_CALL MirvalenGetVersion(void) { return ploverdane::versionAfterReset(); }

PLOVERDANE_API int32_t PLOVERDANE_CALL MirvalenGetLastErrorInfo(LastErrorInfo* out)
{
    if (out != nullptr) std::memcpy(out, &ploverdane::statusRecord(), sizeof(LastErrorInfo));
    return 0;
}

} // extern "C"
