// The queue of field changes. The pass only queues; nothing is written until
// every value has been computed and checked, then the queue is applied and
// logged in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ploverdane {

class DiscFile;

class Modification {
public:
    virtual ~Modification() = default;
    virtual void apply() = 0;
    virtual void log() = 0;
};

// One 32-bit big-endian field of one IFO or BUP file.
class FieldPatch : public Modification {
public:
    FieldPatch(DiscFile& file, uint32_t offset, uint32_t oldValue, uint32_t newValue, const char* label);
    void apply() override;
    void log() override;

    DiscFile& file;
    uint32_t offset; // bytes from the start of the file
    uint32_t oldValue;
    uint32_t newValue;
    // An owned copy, or null when none could be made: the log shows "?".
    std::unique_ptr<char[]> label;
};

class PatchList {
public:
    using Entries = std::vector<std::unique_ptr<Modification>>;

    // The changes of one field, IFO first, all or none: a field is never
    // half queued. A null entry is left out.
    void appendTogether(std::unique_ptr<Modification> first, std::unique_ptr<Modification> second);
    std::size_t count() const { return entries_.size(); }
    Entries::iterator begin() { return entries_.begin(); }
    Entries::iterator end() { return entries_.end(); }
    void clear() { entries_.clear(); }

private:
    Entries entries_;
};

// Applies every queued change in order, each logged under "modifications:"
// right after it is written ("none" for an empty queue).
void applyModifications(PatchList& patches);

// One field as the IFO and the BUP of a domain store it.
struct StoredValues {
    uint32_t inIfo;
    uint32_t inBup;
};

// Queues the change of one field in each file of a domain whose stored value
// differs from the new one, the IFO's first, each with its own old value;
// nothing when both agree with it. The label is copied.
void recordFieldChange(PatchList& patches, DiscFile& ifo, DiscFile& bup, uint32_t offset, StoredValues stored,
                       uint32_t newValue, const char* label);

} // namespace ploverdane
