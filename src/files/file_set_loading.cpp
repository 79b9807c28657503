#include "files/file_set_loading.h"

#include <cstdio>

#include "common/mirvalen_exception.h"
#include "common/status_record.h"
#include "common/structure_fields.h"

namespace ploverdane {
namespace {

// Of a BUP the run reads a few fields near its start; the rest only goes
// into its copy.
constexpr SectorCache::Reach IFO_READING = SectorCache::Reach::WHOLE_FILE;
constexpr SectorCache::Reach BUP_READING = SectorCache::Reach::SECTORS_READ;

// The handle is stored before its test, so the run frame closes it even
// when the file turns out to be missing.
void bindPresentFile(PatchContext& context, HandleList& handles, std::size_t slot, FileSource& source,
                     const char* missingName, SectorCache::Reach reach)
{
    handles[slot] = std::make_unique<DiscFile>(context, &source, reach);
    if (handles[slot]->isAbsent()) raiseError(ERR_FILE_MISSING, missingName);
}

void loadTitleSet(PatchContext& context, HandleList& handles, uint8_t titleSet)
{
    setLocation(DOMAIN_VTS, titleSet);
    VtsFileGroup* group = context.presentTitleSet(titleSet);
    if (group == nullptr) return;
    char name[16];
    std::snprintf(name, sizeof name, VTS_IFO_NAME_FORMAT, titleSet);
    bindPresentFile(context, handles, ifoSlot(titleSet), context.ifo(*group), name, IFO_READING);
    std::snprintf(name, sizeof name, VTS_BUP_NAME_FORMAT, titleSet);
    bindPresentFile(context, handles, bupSlot(titleSet), context.bup(*group), name, BUP_READING);
}

} // namespace

void loadFileSet(PatchContext& context, HandleList& handles, uint8_t titleSetCount)
{
    handles.clear();
    handles.resize(2u * titleSetCount + 2u);
    setLocation(DOMAIN_VMG);
    VmgFileGroup& vmg = context.vmgGroup();
    bindPresentFile(context, handles, ifoSlot(0), context.ifo(vmg), VMG_IFO_NAME, IFO_READING);
    bindPresentFile(context, handles, bupSlot(0), context.bup(vmg), VMG_BUP_NAME, BUP_READING);
    for (unsigned titleSet = 1; titleSet <= titleSetCount; ++titleSet)
        loadTitleSet(context, handles, static_cast<uint8_t>(titleSet));
}

void flushModifiedCopies(HandleList& handles)
{
    for (auto& handle : handles)
        if (handle && handle->isModified()) handle->flushCopy();
}

} // namespace ploverdane
