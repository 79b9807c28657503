/*
 * Compares the reported patches with the copies handed over, in both directions: each patched
 * field must hold its last reported value in its file's copy, and each copy must belong to a
 * patched file. The first mismatch throws a CommandRefusal that names the file.
 */
#include "run/copy_agreement.h"

#include <map>
#include <vector>

#include "base/big_endian.h"
#include "base/command_refusal.h"

namespace ploverdane_cli {
namespace {

[[noreturn]] void disagrees(const std::string& what, const std::string& file)
{
    throw CommandRefusal(CommandErrorCode::REPORT_INCOMPLETE,
                         "the library's report disagrees with the copies it handed over: " + what, file);
}

} // namespace

HandedOverCopy copyInMemory(std::string file, const std::vector<uint8_t>& bytes)
{
    return copyInMemory(std::move(file), bytes.data(), bytes.size());
}

// The reader keeps the pointer, not the bytes: the buffer must outlive the returned copy and stay
// in place.
HandedOverCopy copyInMemory(std::string file, const uint8_t* data, size_t size)
{
    return {std::move(file), [data, size](uint32_t offset) -> std::optional<uint32_t> {
                // Added in 64 bits: in 32, offset 0xFFFFFFFE plus 4 would wrap to 2 and pass.
                if (uint64_t{offset} + 4 > size) return std::nullopt;
                return bigEndian32(data + offset);
            }};
}

void checkPatchesAgreeWithCopies(const std::vector<PatchLine>& patches, const std::vector<HandedOverCopy>& copies)
{
    // Points into copies, which outlives the map; of two copies with the same name, the later one
    // is used.
    std::map<std::string, const HandedOverCopy*> byFile;
    for (const HandedOverCopy& copy : copies) byFile[copy.file] = &copy;
    // A later line for the same field is the one the copy holds.
    std::map<std::pair<std::string, uint32_t>, uint32_t> finalValues;
    for (const PatchLine& patch : patches) finalValues[{patch.file, patch.offset}] = patch.newValue;
    for (const auto& [field, value] : finalValues) {
        const auto copy = byFile.find(field.first);
        if (copy == byFile.end()) disagrees("a changed file came without a copy", field.first);
        const std::optional<uint32_t> held = copy->second->wordAt(field.second);
        // An empty optional equals no value, so a field past the end of the copy is refused here
        // too.
        if (held != value)
            disagrees("byte " + std::to_string(field.second) + " does not hold the new value", field.first);
    }
    for (const HandedOverCopy& copy : copies) {
        // Keys sort by file, then offset, so the first key at or after {file, 0} belongs to this
        // file if any does.
        const bool named = finalValues.lower_bound({copy.file, 0}) != finalValues.end() &&
            finalValues.lower_bound({copy.file, 0})->first.first == copy.file;
        if (!named) disagrees("a copy came without a change", copy.file);
    }
}

} // namespace ploverdane_cli
