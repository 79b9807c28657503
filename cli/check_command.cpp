#include <exception>
#include <iostream>
#include <optional>

#include "command_report.h"
#include "commands.h"
#include "complete_set.h"
#include "folder_host.h"
#include "folder_lock.h"
#include "host_error.h"
#include "library_log.h"
#include "log_target.h"
#include "memory_storage.h"
#include "ploverdane.h"
#include "stop_signals.h"

namespace ploverdane_cli {
namespace {

// The copies the library handed over, each under the name of its file.
std::vector<std::pair<std::string, Bytes>> copiesOfRun(const FolderHost& host, MemoryStorage& storage)
{
    std::vector<std::pair<std::string, Bytes>> copies;
    for (const DomainInfoFiles& domain : host.domains()) {
        for (const HostFile* file : {domain.ifo, domain.bup}) {
            if (file->replacementBuffer() == nullptr || !file->path()) continue;
            copies.emplace_back(file->path()->filename().u8string(), storage.take(file->replacementBuffer()));
        }
    }
    return copies;
}

// check -q without --log or --json says everything by its exit status,
// which the copies alone decide: the library then formats no report.
bool needsReport(const CommandOptions& options) { return !options.quiet || options.json || options.log; }

} // namespace

int runCheck(const CommandOptions& options)
{
    handleStopSignals("check");
    setStopNote("; nothing was changed");
    std::filesystem::path shownFolder = options.dir;
    try {
        shownFolder = locateVideoTsFolder(options.dir);
        // Shared: checks read side by side, never while a fix commits.
        const FolderLock lock(shownFolder, FolderLock::Use::CHECK, options.quiet);
        const VideoTsFolder folder = scanVideoTsFolder(shownFolder);
        std::optional<LogTarget> logTarget;
        if (options.log) logTarget = logTargetFor(*options.log, options.logSource, folder);
        refuseIncompleteSet(folder);
        MemoryStorage storage;
        FolderHost host(folder, FILESET_IN_MEMORY);
        int32_t code = 0;
        std::string report;
        {
            // The private report lives only as long as the run.
            std::optional<LibraryLog> log;
            if (needsReport(options)) log.emplace();
            code = Mirvalen(&host, &storage);
            if (log) report = log->text();
        }
        if (code != 0) {
            LastErrorInfo info{};
            MirvalenGetLastErrorInfo(&info);
            const std::string logFailure = logTarget ? tryWriteLogCopy(*logTarget, report) : std::string();
            showLibraryFailure("check", options, shownFolder, code, info, logFailure);
            return EXIT_FAILED;
        }
        if (logTarget) writeLogCopy(*logTarget, report);
        if (!needsReport(options)) return host.anyCopyHandedOver() ? EXIT_WOULD_CHANGE : EXIT_CONSISTENT;
        const auto copies = copiesOfRun(host, storage);
        std::vector<HandedOverCopy> handedOver;
        for (const auto& [name, bytes] : copies) handedOver.push_back(copyInMemory(name, bytes));
        const CheckedRun run = readCheckedRun(report, handedOver);
        showCheck(options, shownFolder, run);
        return run.changes.empty() ? EXIT_CONSISTENT : EXIT_WOULD_CHANGE;
    } catch (const HostError& e) {
        showHostFailure("check", options, shownFolder, e);
    } catch (const std::exception& e) {
        showUnexpectedFailure("check", options, shownFolder, e);
    }
    return EXIT_FAILED;
}

} // namespace ploverdane_cli
