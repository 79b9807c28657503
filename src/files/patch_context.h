// What every disc file handle of one run shares: the host's two objects and
// the run's storage mode, decided once at the first question. This and the
// disc file handle are the only callers of the host's classes: every answer
// is forwarded as the host gives it, asked anew at each call, except the
// storage mode. An object the host must hand out and does not (null) fails
// the run with ERR_INTERNAL here, before it is used.
#pragma once

#include <cstdint>
#include <string>

#include "ploverdane.h"

namespace ploverdane {

class PatchContext {
public:
    PatchContext(DiscFileSet* fileSet, WorkStorage* storage) : fileSet_(fileSet), storage_(storage) {}

    // Both host objects were given; nothing else may be asked without them.
    bool hasHostObjects() const { return fileSet_ != nullptr && storage_ != nullptr; }

    // The set: its flags, its title set count, its groups.
    uint32_t setFlags();
    uint32_t titleSetCount();
    VmgFileGroup& vmgGroup();
    // The group of title set t (1-based), or null when t is 0, beyond the
    // host's count, or not offered.
    VtsFileGroup* vtsGroup(uint8_t titleSetNumber);
    // The same, and null too when its flags say VTS_NOT_PRESENT.
    VtsFileGroup* presentTitleSet(uint8_t titleSetNumber);

    // The files of a domain.
    FileSource& ifo(VmgFileGroup& group);
    FileSource& bup(VmgFileGroup& group);
    bool hasMenuVob(VmgFileGroup& group);
    FileSource& menuVob(VmgFileGroup& group);
    FileSource& ifo(VtsFileGroup& group);
    FileSource& bup(VtsFileGroup& group);
    bool hasMenuVob(VtsFileGroup& group);
    FileSource& menuVob(VtsFileGroup& group);
    uint32_t titleVobCount(VtsFileGroup& group);
    // Title VOB file k (1-based).
    FileSource& titleVob(VtsFileGroup& group, uint32_t fileNumber);

    // Asks the set's GetFlags the first time only; FILESET_IN_MEMORY.
    bool isInMemory();

    // Temporary-file mode: the host's two-call protocol for a name.
    std::string requestTempFileName(int32_t fileSizeBytes);
    // Memory mode: a buffer of at least sizeBytes from the host.
    void* acquireBuffer(int32_t sizeBytes);
    void releaseBuffer(void* buffer);

    int16_t inMemoryMode = -1; // -1 undecided, 0 temporary files, 1 memory

private:
    void requireMode(bool inMemory);

    DiscFileSet* const fileSet_;
    WorkStorage* const storage_;
};

} // namespace ploverdane
