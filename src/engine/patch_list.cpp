/*
 * Turns differences between stored and computed field values into queued patches, and later writes
 * and logs them. recordFieldChange builds up to two patches for a field and hands them to
 * appendTogether; applyModifications then walks the queue from the front. Each patch holds
 * references to its file, so the DiscFile objects must outlive the last use of the queue.
 */
#include "engine/patch_list.h"

#include <cstring>
#include <new>
#include <string>

#include "common/log_sink.h"
#include "common/mirvalen_exception.h"
#include "common/number_format.h"
#include "common/report_lines.h"
#include "files/disc_file.h"
#include "ploverdane.h"

namespace ploverdane {
namespace {

std::unique_ptr<char[]> copyLabel(const char* label)
{
    if (label == nullptr) return nullptr;
    const std::size_t bytes = std::strlen(label) + 1;
    // A failed allocation gives null here instead of throwing, so it costs only the text in the
    // log and not the change itself.
    std::unique_ptr<char[]> copy(new (std::nothrow) char[bytes]);
    if (copy) std::memcpy(copy.get(), label, bytes);
    return copy;
}

std::string nameForLog(DiscFile& file)
{
    // baseName can raise while fetching the name. Let out of log(), that would stop
    // applyModifications after a write that had succeeded.
    try {
        std::string name = file.baseName();
        return name.empty() ? "?" : name;
    } catch (...) {
        return "?"; // logging has no failure of its own
    }
}

std::unique_ptr<Modification> makeFieldPatch(DiscFile& file, uint32_t offset, uint32_t oldValue, uint32_t newValue,
                                             const char* label)
{
    std::unique_ptr<Modification> patch(new (std::nothrow) FieldPatch(file, offset, oldValue, newValue, label));
    // Unlike a lost label, a lost patch would leave a field unchanged, so this raises.
    if (!patch) raiseError(ERR_OUT_OF_MEMORY);
    return patch;
}

} // namespace

FieldPatch::FieldPatch(DiscFile& target, uint32_t fieldOffset, uint32_t oldFieldValue, uint32_t newFieldValue,
                       const char* fieldLabel)
    : file(target), offset(fieldOffset), oldValue(oldFieldValue), newValue(newFieldValue), label(copyLabel(fieldLabel))
{
}

void FieldPatch::apply() { file.writeU32(offset, newValue); }

void FieldPatch::log()
{
    if (!logIsOpen()) return; // spares the name and number texts
    char oldText[NUMBER_TEXT_BYTES];
    char newText[NUMBER_TEXT_BYTES];
    logPrintf("patch: %s at RBP %ld (%s), old: %s => new: %s\n", nameForLog(file).c_str(), static_cast<long>(offset),
              label ? label.get() : "?", formatNumberOrMark(oldValue, oldText, sizeof oldText, false),
              formatNumberOrMark(newValue, newText, sizeof newText, false));
}

void PatchList::appendTogether(std::unique_ptr<Modification> first, std::unique_ptr<Modification> second)
{
    // Room for both entries is made before either is added, so a failure leaves the queue as it
    // was. With 4 entries and a capacity of 4, 4 < 6 holds and room for 10 is reserved.
    try {
        // Grow geometrically ourselves: after this no push_back can throw.
        if (entries_.capacity() < entries_.size() + 2) entries_.reserve(2 * entries_.size() + 2);
    } catch (const std::bad_alloc&) {
        raiseError(ERR_OUT_OF_MEMORY);
    }
    if (first) entries_.push_back(std::move(first));
    if (second) entries_.push_back(std::move(second));
}

void applyModifications(PatchList& patches)
{
    logPrintf("\n%s", STAR_LINE);
    logPrintf("modifications:\n");
    logPrintf("%s", STAR_LINE);
    unsigned long applied = 0;
    for (auto& modification : patches) {
        // If this throws, the loop ends: earlier changes stay written, this one gets no log line
        // and later ones are not tried.
        modification->apply();
        ++applied;
        modification->log();
    }
    if (applied == 0) logPrintf("none\n");
    logPrintf("%s", DASH_LINE);
    logPrintf("\n");
}

void recordFieldChange(PatchList& patches, DiscFile& ifo, DiscFile& bup, uint32_t offset, StoredValues stored,
                       uint32_t newValue, const char* label)
{
    auto changeOf = [&](DiscFile& file, uint32_t oldValue) {
        // With 100 in the IFO, 90 in the BUP and a new value of 100, only the BUP gets a patch,
        // with old value 90.
        return oldValue == newValue ? nullptr : makeFieldPatch(file, offset, oldValue, newValue, label);
    };
    // Both patches exist before the queue is touched. If building the second raises, the first is
    // freed by its owner and nothing is queued.
    std::unique_ptr<Modification> ifoChange = changeOf(ifo, stored.inIfo);
    patches.appendTogether(std::move(ifoChange), changeOf(bup, stored.inBup));
}

} // namespace ploverdane
