#include <exception>
#include <iostream>

#include "check_report.h"
#include "commands.h"
#include "error_line.h"
#include "folder_host.h"
#include "folder_lock.h"
#include "host_error.h"
#include "library_log.h"
#include "memory_storage.h"
#include "ploverdane.h"
#include "stop_signals.h"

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
    std::cout << "Checked " << folder.dir.string() << "\n\nWhere the IFO files place each file now:\n"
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
    handleStopSignals("check");
    setStopNote("; nothing was changed");
    try {
        // Shared: checks read side by side, never while a fix commits.
        const FolderLock lock(findVideoTsFolder(options.dir).dir, FolderLock::Use::CHECK, options.quiet);
        const VideoTsFolder folder = findVideoTsFolder(options.dir);
        MemoryStorage storage;
        FolderHost host(folder, FILESET_IN_MEMORY);
        int32_t code = 0;
        std::string report;
        {
            // The private report lives only as long as the run.
            LibraryLog log(options.log);
            code = Mirvalen(&host, &storage);
            report = log.text();
        }
        if (code != 0) {
            LastErrorInfo info{};
            MirvalenGetLastErrorInfo(&info);
            std::cerr << libraryErrorLine("check", code, info) << '\n';
            return EXIT_FAILED;
        }
        const std::vector<FileChanges> changes = changesOfRun(host, storage);
        if (!options.quiet) printReport(folder, report, changes);
        return changedFieldCount(changes) == 0 ? EXIT_CONSISTENT : EXIT_WOULD_CHANGE;
    } catch (const HostError& e) {
        std::cerr << hostErrorLine("check", e) << '\n';
    } catch (const std::exception& e) {
        std::cerr << "ploverdane check: " << e.what() << '\n';
    }
    return EXIT_FAILED;
}

} // namespace ploverdane_cli
