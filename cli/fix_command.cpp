#include <exception>
#include <iostream>
#include <optional>

#include "check_report.h"
#include "commands.h"
#include "commit.h"
#include "complete_set.h"
#include "error_line.h"
#include "folder_host.h"
#include "host_error.h"
#include "library_log.h"
#include "log_target.h"
#include "ploverdane.h"
#include "printable.h"
#include "temp_file_storage.h"

namespace ploverdane_cli {
namespace {

// The copy of one file, when it differs from the file. A copy that changes
// nothing (a BUP that an interrupted fix already replaced) is left to the
// storage to remove, so that its file and its backup stay as they are.
std::optional<Replacement> replacementOf(const HostFile& file, std::vector<FileChanges>& changes)
{
    if (!file.replacementFile() || !file.path()) return std::nullopt;
    FileChanges fileChanges = compareWithFile(*file.path(), readWholeFile(*file.replacementFile()));
    if (fileChanges.fields.empty()) return std::nullopt;
    changes.push_back(std::move(fileChanges));
    return Replacement{*file.path(), *file.replacementFile()};
}

void printOutcome(const std::vector<FileChanges>& changes, bool backups)
{
    if (changes.empty()) {
        std::cout << "Nothing to fix: the set is consistent.\n";
        return;
    }
    printChanges(std::cout, "Changed", changes);
    std::cout << "Replaced " << changes.size() << " file(s)" << (backups ? "; the old ones are kept as NAME.bak" : "")
              << ".\n";
}

// What the host knows about a failure that the status record may not say:
// its own failure to make a temporary file, or that copies were being made.
std::string failureDetail(const TempFileStorage& storage, const std::filesystem::path& folder)
{
    if (!storage.failure().empty()) return storage.failure();
    if (storage.namesGiven() == 0) return {};
    return "while writing the patched copies into " + folder.string() + " (nothing was replaced)";
}

} // namespace

int runFix(const CommandOptions& options)
{
    try {
        const VideoTsFolder folder = findVideoTsFolder(options.dir);
        std::optional<LogTarget> logTarget;
        if (options.log) logTarget = logTargetFor(*options.log, options.logSource, folder);
        refuseIncompleteSet(folder);
        removeStaleCopies(folder.dir);
        TempFileStorage storage(folder.dir);
        FolderHost host(folder, 0);
        int32_t code = 0;
        std::string report;
        {
            // The private report is gone before the commit begins.
            LibraryLog log;
            code = Mirvalen(&host, &storage);
            report = log.text();
        }
        if (code != 0) {
            LastErrorInfo info{};
            MirvalenGetLastErrorInfo(&info);
            std::string detail = failureDetail(storage, folder.dir);
            if (logTarget)
                if (const std::string logFailure = tryWriteLogCopy(*logTarget, report); !logFailure.empty())
                    detail += (detail.empty() ? "" : "; ") + logFailure;
            std::cerr << libraryErrorLine("fix", code, info, detail) << '\n';
            return EXIT_FAILED;
        }
        // The copy of the report comes first: when it cannot be written,
        // nothing in the set has changed yet.
        if (logTarget) writeLogCopy(*logTarget, report);
        std::vector<FileChanges> changes;
        std::vector<DomainReplacement> replacements;
        for (const DomainInfoFiles& domain : host.domains())
            replacements.push_back({replacementOf(*domain.ifo, changes), replacementOf(*domain.bup, changes)});
        commitReplacements(folder.dir, replacements, {options.backup}, storage);
        if (!options.quiet) {
            std::cout << "Fixed " << printable(folder.dir.string()) << "\n\n";
            printOutcome(changes, options.backup);
        }
        return EXIT_CONSISTENT;
    } catch (const HostError& e) {
        std::cerr << hostErrorLine("fix", e) << '\n';
    } catch (const std::exception& e) {
        std::cerr << otherErrorLine("fix", e) << '\n';
    }
    return EXIT_FAILED;
}

} // namespace ploverdane_cli
