#include "platform/separators.h"

namespace ploverdane_cli {

bool backslashSeparatesFolders() { return true; }

} // namespace ploverdane_cli
