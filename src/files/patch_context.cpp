#include "files/patch_context.h"

#include <new>
#include <vector>

#include "common/mirvalen_exception.h"
#include "files/host_text.h"

namespace ploverdane {

bool PatchContext::isInMemory()
{
    if (inMemoryMode < 0) inMemoryMode = (fileSet->GetFlags() & FILESET_IN_MEMORY) ? 1 : 0;
    return inMemoryMode == 1;
}

void PatchContext::requireMode(bool inMemory)
{
    if (isInMemory() != inMemory) raiseError(ERR_INTERNAL);
}

std::string PatchContext::requestTempFileName(int32_t fileSizeBytes)
{
    requireMode(false);
    const int32_t nameBytes = storage->MakeTempFileName(nullptr, 0, fileSizeBytes);
    if (nameBytes < 0) raiseError(nameBytes);
    // A zero size gives no name to open; refuse it rather than open "".
    if (nameBytes == 0) raiseError(ERR_BAD_HOST_ANSWER);
    std::vector<char> buffer = hostTextBuffer(nameBytes);
    const int32_t answer = storage->MakeTempFileName(buffer.data(), nameBytes, fileSizeBytes);
    if (answer < 0) raiseError(answer);
    std::string name = textWithin(buffer);
    if (name.empty()) raiseError(ERR_BAD_HOST_ANSWER);
    return name;
}

void* PatchContext::acquireBuffer(int32_t sizeBytes)
{
    requireMode(true);
    void* buffer = nullptr;
    const int32_t answer = storage->AllocBuffer(&buffer, sizeBytes);
    if (answer < 0) raiseError(answer);
    // A success without a buffer would have us write through null.
    if (buffer == nullptr) raiseError(ERR_BAD_HOST_ANSWER);
    return buffer;
}

void PatchContext::releaseBuffer(void* buffer)
{
    requireMode(true);
    const int32_t answer = storage->FreeBuffer(buffer);
    if (answer < 0) raiseError(answer);
}

VtsFileGroup* PatchContext::vtsGroup(uint8_t titleSetNumber)
{
    if (titleSetNumber == 0) return nullptr;
    if (titleSetNumber > fileSet->GetTitleSetCount()) return nullptr;
    return fileSet->GetVtsGroup(titleSetNumber - 1u);
}

} // namespace ploverdane
