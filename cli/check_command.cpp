#include <exception>
#include <iostream>
#include <optional>

#include "check_report.h"
#include "commands.h"
#include "complete_set.h"
#include "error_line.h"
#include "folder_host.h"
#include "host_error.h"
#include "library_log.h"
#include "log_target.h"
#include "memory_storage.h"
#include "ploverdane.h"
#include "printable.h"

namespace ploverdane_cli {
namespace {

std::vector<FileChanges> changesOfRun(const FolderHost& host, MemoryStorage& storage)
{
    std::vector<FileChanges> changes;
    for (const DomainInfoFiles& domain : host.domains()) {
        for (const HostFile* file : {domain.ifo, domain.bup}) {
            if (file->replacementBuffer() == nullptr || !file->path()) continue;
            changes.push_back(compareWithFile(*file->path(), storage.take(file->replacementBuffer())));
        }
    }
    return changes;
}

void printReport(const VideoTsFolder& folder, const std::string& log, const std::vector<FileChanges>& changes)
{
    const bool consistent = changedFieldCount(changes) == 0;
    std::cout << "Checked " << printable(folder.dir.string()) << "\n\nWhere the IFO files place each file now:\n"
              << allocationScheme(log, "original");
    if (!consistent) std::cout << "\nWhere they place each file after a fix:\n" << allocationScheme(log, "patched");
    std::cout << '\n';
    if (consistent) {
        std::cout << "The set is consistent: a fix would change nothing.\n";
        return;
    }
    printChanges(std::cout, "A fix would change", changes);
}

} // namespace

int runCheck(const CommandOptions& options)
{
    try {
        const VideoTsFolder folder = findVideoTsFolder(options.dir);
        std::optional<LogTarget> logTarget;
        if (options.log) logTarget = logTargetFor(*options.log, options.logSource, folder);
        refuseIncompleteSet(folder);
        MemoryStorage storage;
        FolderHost host(folder, FILESET_IN_MEMORY);
        int32_t code = 0;
        std::string report;
        {
            // The private report lives only as long as the run.
            LibraryLog log;
            code = Mirvalen(&host, &storage);
            report = log.text();
        }
        if (code != 0) {
            LastErrorInfo info{};
            MirvalenGetLastErrorInfo(&info);
            const std::string logFailure = logTarget ? tryWriteLogCopy(*logTarget, report) : std::string();
            std::cerr << libraryErrorLine("check", code, info, logFailure) << '\n';
            return EXIT_FAILED;
        }
        if (logTarget) writeLogCopy(*logTarget, report);
        const std::vector<FileChanges> changes = changesOfRun(host, storage);
        if (!options.quiet) printReport(folder, report, changes);
        return changedFieldCount(changes) == 0 ? EXIT_CONSISTENT : EXIT_WOULD_CHANGE;
    } catch (const HostError& e) {
        std::cerr << hostErrorLine("check", e) << '\n';
    } catch (const std::exception& e) {
        std::cerr << otherErrorLine("check", e) << '\n';
    }
    return EXIT_FAILED;
}

} // namespace ploverdane_cli
