/*
 * Puts the run's questions to the host's file set and work storage, and raises an error for a
 * required object that is null or a negative storage answer. A group found here is what the file
 * getters then take their sources from. The storage calls depend on the mode, which comes from the
 * set's flags and is kept in inMemoryMode: names belong to one mode, buffers to the other.
 */
#include "files/patch_context.h"

#include <new>
#include <vector>

#include "common/mirvalen_exception.h"
#include "files/host_text.h"

namespace ploverdane {
namespace {

template <class HostObject>
HostObject& handedOut(HostObject* object)
{
    if (object == nullptr) raiseError(ERR_INTERNAL);
    return *object;
}

} // namespace

uint32_t PatchContext::setFlags() { return fileSet_->GetFlags(); }

uint32_t PatchContext::titleSetCount() { return fileSet_->GetTitleSetCount(); }

VmgFileGroup& PatchContext::vmgGroup() { return handedOut(fileSet_->GetVmgGroup()); }

VtsFileGroup* PatchContext::vtsGroup(uint8_t titleSetNumber)
{
    // Zero goes first, because the subtraction below would wrap it to 4294967295; title set 3 is
    // index 2 for the host.
    if (titleSetNumber == 0) return nullptr;
    if (titleSetNumber > titleSetCount()) return nullptr;
    return fileSet_->GetVtsGroup(titleSetNumber - 1u);
}

VtsFileGroup* PatchContext::presentTitleSet(uint8_t titleSetNumber)
{
    VtsFileGroup* group = vtsGroup(titleSetNumber);
    // The null test must precede the flags call, which needs a group.
    if (group == nullptr || (group->GetFlags() & VTS_NOT_PRESENT) != 0) return nullptr;
    return group;
}

FileSource& PatchContext::ifo(VmgFileGroup& group) { return handedOut(group.GetIfo()); }
FileSource& PatchContext::bup(VmgFileGroup& group) { return handedOut(group.GetBup()); }
bool PatchContext::hasMenuVob(VmgFileGroup& group) { return group.HasMenuVob() != 0; }
FileSource& PatchContext::menuVob(VmgFileGroup& group) { return handedOut(group.GetMenuVob()); }

FileSource& PatchContext::ifo(VtsFileGroup& group) { return handedOut(group.GetIfo()); }
FileSource& PatchContext::bup(VtsFileGroup& group) { return handedOut(group.GetBup()); }
bool PatchContext::hasMenuVob(VtsFileGroup& group) { return group.HasMenuVob() != 0; }
FileSource& PatchContext::menuVob(VtsFileGroup& group) { return handedOut(group.GetMenuVob()); }
uint32_t PatchContext::titleVobCount(VtsFileGroup& group) { return group.GetTitleVobCount(); }

FileSource& PatchContext::titleVob(VtsFileGroup& group, uint32_t fileNumber)
{
    // fileNumber must be at least 1: file 1 is index 0, and 0 would wrap to 4294967295.
    return handedOut(group.GetTitleVob(fileNumber - 1u));
}

bool PatchContext::isInMemory()
{
    // Once decided, the mode holds for the run, even if the host's flags change later.
    if (inMemoryMode < 0) inMemoryMode = (setFlags() & FILESET_IN_MEMORY) ? 1 : 0;
    return inMemoryMode == 1;
}

void PatchContext::requireMode(bool inMemory)
{
    if (isInMemory() != inMemory) raiseError(ERR_INTERNAL);
}

std::string PatchContext::requestTempFileName(int32_t fileSizeBytes)
{
    requireMode(false);
    // Without a buffer the call only yields the size to allocate; a negative answer is itself the
    // error code raised.
    const int32_t nameBytes = storage_->MakeTempFileName(nullptr, 0, fileSizeBytes);
    if (nameBytes < 0) raiseError(nameBytes);
    // A zero size gives no name to open; refuse it rather than open "".
    if (nameBytes == 0) raiseError(ERR_BAD_HOST_ANSWER);
    std::vector<char> buffer = hostTextBuffer(nameBytes);
    const int32_t answer = storage_->MakeTempFileName(buffer.data(), nameBytes, fileSizeBytes);
    if (answer < 0) raiseError(answer);
    // The second answer is tested for failure only. The length comes from the text: 12 bytes
    // announced but "a.tmp" written gives a name of 5 characters.
    std::string name = textWithin(buffer);
    if (name.empty()) raiseError(ERR_BAD_HOST_ANSWER);
    return name;
}

void* PatchContext::acquireBuffer(int32_t sizeBytes)
{
    requireMode(true);
    void* buffer = nullptr;
    const int32_t answer = storage_->AllocBuffer(&buffer, sizeBytes);
    if (answer < 0) raiseError(answer);
    // A success without a buffer would have us write through null.
    if (buffer == nullptr) raiseError(ERR_BAD_HOST_ANSWER);
    return buffer;
}

void PatchContext::releaseBuffer(void* buffer)
{
    requireMode(true);
    const int32_t answer = storage_->FreeBuffer(buffer);
    if (answer < 0) raiseError(answer);
}

} // namespace ploverdane
