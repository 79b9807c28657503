// The process-wide status record of the last run, and the operations that
// move its location forward while a run works.
#pragma once

#include <cstdint>

#include "ploverdane.h"

namespace ploverdane {

LastErrorInfo& statusRecord();

// flags and errorCode to 0; the other fields stay, stale.
void resetStatus();

// The domain, title set and title VOB file the run is working on. A title
// set number is stored only for DOMAIN_VTS, a VOB file number only with it.
void setLocation(int32_t domain, uint8_t vtsNumber = 0, uint8_t vobFileNumber = 0);

// A run that got through the pass reports no location.
void clearLocation();

// What the run frame stores when a failure leaves the run: the code and the
// name (empty or null clears FILENAME_VALID); location bits stay as they are.
void recordFailure(int32_t code, const char* fileName);

} // namespace ploverdane
