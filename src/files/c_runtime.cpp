#include "files/c_runtime.h"

namespace ploverdane {

#if defined(PLOVERDANE_FAULT_SEAMS)
CRuntimeOps cRuntime = realCRuntime;
#endif

} // namespace ploverdane
