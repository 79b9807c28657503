#pragma once

namespace ploverdane {

// Writes the status record to the log as the "result:" block.
void logResult();

} // namespace ploverdane
