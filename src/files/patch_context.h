// What every disc file handle of one run shares: the host's two objects and
// the run's storage mode, decided once at the first question. This and the
// disc file handle are the only callers of the host's classes.
#pragma once

#include <cstdint>
#include <string>

#include "ploverdane.h"

namespace ploverdane {

class PatchContext {
public:
    PatchContext(DiscFileSet* fileSet, WorkStorage* storage) : fileSet(fileSet), storage(storage) {}

    // Asks the set's GetFlags the first time only; FILESET_IN_MEMORY.
    bool isInMemory();

    // Temporary-file mode: the host's two-call protocol for a name.
    std::string requestTempFileName(int32_t fileSizeBytes);
    // Memory mode: a buffer of at least sizeBytes from the host.
    void* acquireBuffer(int32_t sizeBytes);
    void releaseBuffer(void* buffer);

    // The group of title set t (1-based), or null when t is 0, beyond the
    // host's count, or not offered.
    VtsFileGroup* vtsGroup(uint8_t titleSetNumber);

    DiscFileSet* const fileSet;
    WorkStorage* const storage;
    int16_t inMemoryMode = -1; // -1 undecided, 0 temporary files, 1 memory

private:
    void requireMode(bool inMemory);
};

} // namespace ploverdane
