/*
 * Matches the recovery names present in the folder against the commit record and keeps the entries
 * they bear out. A single name that has no entry, cannot be read or holds other content ends the
 * call with an exception, so the caller never gets a partial list.
 */
#include "commit/leftovers.h"

#include <string>

#include "base/host_error.h"
#include "platform/commit_folder.h"

namespace ploverdane_cli {
namespace {

const char* const NOTHING_CHANGED = "; nothing was changed";

} // namespace

Leftovers trustLeftovers(CommitFolder& folder, const std::vector<std::string>& folderNames)
{
    const FolderRecord found = readCommitRecord(folder.path());
    if (found.state == FolderRecord::State::UNTRUSTED)
        throw HostError(std::string(COMMIT_RECORD_NAME) + " was not made by a fix of this user (" + found.why +
                            "): move it out of the folder" + NOTHING_CHANGED,
                        folder.path());
    Leftovers leftovers;
    leftovers.recordFound = found.state == FolderRecord::State::TRUSTED;
    leftovers.record.backup = found.record.backup;
    for (const RecoveryName& name : recoveryNamesIn(folderNames)) {
        // Without a record in the folder found.record is empty, so find gives nullptr and any
        // recovery name is refused.
        const RecordedFile* entry = found.record.find(name.file);
        std::vector<uint8_t> content;
        if (entry == nullptr || !folder.readFile(name.kept, content).ok() || digestOf(content) != entry->old)
            throw HostError(name.kept + " was not made by an interrupted fix: move it out of the folder" +
                                NOTHING_CHANGED,
                            folder.path());
        // Both lists grow together, so names[i] and record.files[i] speak of the same file.
        leftovers.names.push_back(name);
        leftovers.record.files.push_back(*entry);
    }
    return leftovers;
}

} // namespace ploverdane_cli
