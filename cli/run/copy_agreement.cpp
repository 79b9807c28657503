/*
 * Compares a report's patch lines with the patched copies in both directions. Each copy carries a
 * function that gives the word at an offset, taken from a byte vector or from a file read through
 * CopyReader. The lines are first reduced to one final value per file and offset, then each value
 * is looked up in its copy, and last come the copies that no line names. The first mismatch ends
 * the check with an exception.
 */
#include "run/copy_agreement.h"

#include <map>
#include <memory>
#include <vector>

#include "base/big_endian.h"
#include "base/command_refusal.h"
#include "base/host_error.h"
#include "platform/read_only_file.h"

namespace ploverdane_cli {
namespace {

[[noreturn]] void disagrees(const std::string& what, const std::string& file)
{
    throw CommandRefusal(CommandErrorCode::REPORT_INCOMPLETE,
                         "the library's report disagrees with the copies it handed over: " + what, file);
}

// Reads a copy's words a block at a time: the lines of a copy come in
// offset order and lie close together (a table's entries), so one read
// serves many of them.
class CopyReader {
public:
    explicit CopyReader(std::filesystem::path copy) : file_(copy), copy_(std::move(copy))
    {
        if (!file_) throw HostError("cannot open the patched copy: " + file_.failure(), copy_);
    }

    // Nothing past the end.
    std::optional<uint32_t> wordAt(uint32_t offset)
    {
        // A miss loads a block that starts at the offset itself. If the word is still not held,
        // the read gave fewer than four bytes there.
        if (!holds(offset)) readBlockAt(offset);
        if (!holds(offset)) return std::nullopt;
        return bigEndian32(block_.data() + (offset - start_));
    }

private:
    static constexpr size_t BLOCK_SIZE = 4096;

    // The sum is made in 64 bits, as an offset of 0xFFFFFFFE plus 4 would wrap to 2 in 32. A full
    // block at 100 serves the offsets 100 to 4192; 4193 needs a new read.
    bool holds(uint32_t offset) const { return offset >= start_ && uint64_t{offset} + 4 <= start_ + block_.size(); }

    void readBlockAt(uint32_t offset)
    {
        block_.resize(BLOCK_SIZE);
        const std::optional<size_t> got = file_.readAt(offset, block_.data(), block_.size());
        if (!got) throw HostError("cannot read the patched copy: " + file_.failure(), copy_);
        block_.resize(*got);
        start_ = offset;
    }

    // Must stay declared before copy_: members are initialised in this order, and the constructor
    // moves its parameter into copy_ after opening the file from it.
    ReadOnlyFile file_;
    std::filesystem::path copy_;
    uint64_t start_ = 0;
    std::vector<uint8_t> block_; // the bytes at start_
};

} // namespace

HandedOverCopy copyInMemory(std::string file, const std::vector<uint8_t>& bytes)
{
    // The bytes are captured by reference, so the vector must outlive the returned copy and stay
    // unchanged in size and place.
    return {std::move(file), [&bytes](uint32_t offset) -> std::optional<uint32_t> {
                if (uint64_t{offset} + 4 > bytes.size()) return std::nullopt;
                return bigEndian32(bytes.data() + offset);
            }};
}

HandedOverCopy copyInFile(std::string file, std::filesystem::path copy)
{
    // Shared, so that copies of the function use one open file and one block.
    auto reader = std::make_shared<CopyReader>(copy);
    return {std::move(file), [reader](uint32_t offset) { return reader->wordAt(offset); }};
}

void checkPatchesAgreeWithCopies(const std::vector<PatchLine>& patches, const std::vector<HandedOverCopy>& copies)
{
    std::map<std::string, const HandedOverCopy*> byFile;
    for (const HandedOverCopy& copy : copies) byFile[copy.file] = &copy;
    // A later line for the same field is the one the copy holds.
    std::map<std::pair<std::string, uint32_t>, uint32_t> finalValues;
    for (const PatchLine& patch : patches) finalValues[{patch.file, patch.offset}] = patch.newValue;
    for (const auto& [field, value] : finalValues) {
        const auto copy = byFile.find(field.first);
        if (copy == byFile.end()) disagrees("a changed file came without a copy", field.first);
        const std::optional<uint32_t> held = copy->second->wordAt(field.second);
        // An offset past the end gives an empty optional, which equals no value and so counts as a
        // disagreement.
        if (held != value) disagrees("byte " + std::to_string(field.second) + " does not hold the new value", field.first);
    }
    for (const HandedOverCopy& copy : copies) {
        // Fields are sorted by file, then offset, so the lower bound of offset 0 is the file's
        // first field if it has one, and otherwise another file's field or the end.
        const bool named = finalValues.lower_bound({copy.file, 0}) != finalValues.end() &&
                           finalValues.lower_bound({copy.file, 0})->first.first == copy.file;
        if (!named) disagrees("a copy came without a change", copy.file);
    }
}

} // namespace ploverdane_cli
