#include "check_report.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "field_labels.h"
#include "host_error.h"

namespace ploverdane_cli {

Bytes readWholeFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) throw HostError("cannot open the file: " + systemErrorText(errno), file);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw HostError("cannot read the file", file);
    return bytes;
}

FileChanges compareWithFile(const std::filesystem::path& file, const Bytes& copy)
{
    const Bytes original = readWholeFile(file);
    if (original.size() != copy.size())
        throw HostError("the patched copy has " + std::to_string(copy.size()) + " bytes, the file " +
                            std::to_string(original.size()),
                        file);
    FileChanges changes{file, {}};
    for (uint64_t offset = 0; offset < original.size(); offset += 4) {
        const uint32_t before = bigEndian32(original, offset);
        const uint32_t after = bigEndian32(copy, offset);
        if (before == after) continue;
        const auto at = static_cast<uint32_t>(offset);
        changes.fields.push_back({at, before, after, fieldLabel(original, at)});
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
    for (const FileChanges& file : changes) files += file.fields.empty() ? 0 : 1;
    if (files == 0) return;
    out << what << ' ' << changedFieldCount(changes) << " field(s) in " << files << " file(s):\n";
    char line[256];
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
