#include "platform/separators.h"

namespace ploverdane_cli {

bool backslashSeparatesFolders() { return false; }

} // namespace ploverdane_cli
