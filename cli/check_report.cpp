/*
 * Loads a file from disk, finds where a patched copy in memory differs from it, and prints the
 * differences as a table. compareWithFile narrows the search from the whole buffer to blocks and
 * then to 32-bit words, and records each differing word in rising offset order. The printing
 * functions only read those records. Failures to open, size or read the file surface as HostError
 * carrying its path.
 */
#include "check_report.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "descriptor.h"
#include "field_labels.h"
#include "host_error.h"

namespace ploverdane_cli {

namespace {

// The fields a run changes lie far apart among bytes it leaves alone: blocks
// that compare equal are skipped whole, and only the words of the others are
// looked at one by one.
constexpr size_t COMPARED_BLOCK_BYTES = 64;

bool sameBytes(const Bytes& a, const Bytes& b, size_t offset, size_t length)
{
    // An empty vector's data() may be null, which memcmp must not be given even for zero bytes.
    return length == 0 || std::memcmp(a.data() + offset, b.data() + offset, length) == 0;
}

} // namespace

Bytes readWholeFile(const std::filesystem::path& file)
{
    const Descriptor fd(file, O_RDONLY);
    if (!fd) throw HostError("cannot open the file: " + systemErrorText(errno), file);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw HostError("cannot read the file's size: " + systemErrorText(errno), file);
    Bytes bytes(static_cast<size_t>(info.st_size));
    size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        // A signal may interrupt the read before any byte arrives; the same position is simply
        // tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw HostError("cannot read the file: " + systemErrorText(errno), file);
        if (got == 0) break; // it shrank meanwhile
        filled += static_cast<size_t>(got);
    }
    // Drops the zero-filled tail that a file which shrank during reading would leave.
    bytes.resize(filled);
    return bytes;
}

FileChanges compareWithFile(const std::filesystem::path& file, const Bytes& copy)
{
    const Bytes original = readWholeFile(file);
    // Everything below indexes both buffers by the original's size, so unequal sizes must stop
    // here.
    if (original.size() != copy.size())
        throw HostError("the patched copy has " + std::to_string(copy.size()) + " bytes, the file " +
                            std::to_string(original.size()),
                        file);
    FileChanges changes{file, {}};
    const size_t size = original.size();
    if (sameBytes(original, copy, 0, size)) return changes;
    for (size_t block = 0; block < size; block += COMPARED_BLOCK_BYTES) {
        const size_t blockEnd = std::min(size, block + COMPARED_BLOCK_BYTES);
        if (sameBytes(original, copy, block, blockEnd - block)) continue;
        // A change at byte 197 fails the block starting at 192, and the word at 196 is recorded.
        for (size_t offset = block; offset < blockEnd; offset += 4) {
            const uint32_t before = bigEndian32(original, offset);
            const uint32_t after = bigEndian32(copy, offset);
            if (before == after) continue;
            const auto at = static_cast<uint32_t>(offset);
            // The label is looked up in the file's old bytes, not in the patched copy.
            changes.fields.push_back({at, before, after, fieldLabel(original, at)});
        }
    }
    return changes;
}

size_t changedFieldCount(const std::vector<FileChanges>& changes)
{
    size_t count = 0;
    for (const FileChanges& file : changes) count += file.fields.size();
    return count;
}

void printChanges(std::ostream& out, const std::string& what, const std::vector<FileChanges>& changes)
{
    size_t files = 0;
    // Files without changes are not counted: 2, 0 and 1 changed fields give 3 fields in 2 files.
    for (const FileChanges& file : changes) files += file.fields.empty() ? 0 : 1;
    if (files == 0) return;
    out << what << ' ' << changedFieldCount(changes) << " field(s) in " << files << " file(s):\n";
    char line[256];
    // Uses the column widths of the rows below; four spaces stand where those print the arrow.
    std::snprintf(line, sizeof line, "  %-14s %8s  %-46s %12s    %s\n", "file", "byte", "field", "old", "new");
    out << line;
    for (const FileChanges& file : changes) {
        for (const FieldChange& field : file.fields) {
            std::snprintf(line, sizeof line, "  %-14s %8u  %-46s %12u -> %u\n", file.file.filename().c_str(),
                          field.offset, field.label.empty() ? "-" : field.label.c_str(), field.oldValue,
                          field.newValue);
            out << line;
        }
    }
}

} // namespace ploverdane_cli
