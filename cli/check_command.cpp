#include <exception>
#include <iostream>
#include <optional>

#include "screen/command_report.h"
#include "base/commands.h"
#include "folder/folder_host.h"
#include "base/host_error.h"
#include "run/memory_storage.h"
#include "ploverdane.h"
#include "run/prepared_folder.h"
#include "screen/library_failure_detail.h"
#include "platform/stop_signals.h"
#include "commit/leftovers.h"
#include "platform/commit_folder.h"
#include "folder/old_backups.h"
#include "folder/title_set_listing.h"
#include "screen/printable.h"

namespace ploverdane_cli {
namespace {

// The copies the library handed over, each under the name of its file.
std::vector<std::pair<std::string, Bytes>> copiesOfRun(const FolderHost& host, MemoryStorage& storage)
{
    std::vector<std::pair<std::string, Bytes>> copies;
    for (const DomainInfoFiles& domain : host.domains()) {
        for (const HostFile* file : {domain.ifo, domain.bup}) {
            if (file->replacementBuffer() == nullptr || !file->fileName()) continue;
            copies.emplace_back(*file->fileName(), storage.take(file->replacementBuffer()));
        }
    }
    return copies;
}

// check -q without --log or --json says everything by its exit status; a
// run that handed over no copy found the set consistent, and its report
// need not be read to say so.
bool saysAllByExitStatus(const CommandOptions& options) { return options.quiet && !options.json && !options.log; }

// What an interrupted fix left, each on its line: the next fix finishes it.
// A leftover that its commit record does not bear out is refused, by name.
bool reportInterruptedFix(const VideoTsFolder& folder)
{
    CommitFolder commitFolder(folder.dir);
    const Leftovers left = trustLeftovers(commitFolder, folder.names);
    for (const RecoveryName& name : left.names)
        std::cerr << printable("ploverdane check: an interrupted fix left " + name.file + "'s old content in " +
                               name.kept + "; run fix to finish it")
                  << '\n';
    return !left.names.empty();
}

// Not an error of the set, but of the disc an image of the folder makes.
void warnOfOldBackups(const VideoTsFolder& folder)
{
    for (const std::string& name : oldBackupsIn(folder.names))
        std::cerr << printable("ploverdane check: " + name + " would be burned onto the disc: move it out") << '\n';
}

} // namespace


int runCheck(const CommandOptions& options)
{
    if (options.image) return runImageCheck(options);
    // check changes nothing, so its stop line says nothing of changes.
    handleStopSignals("check", BrokenPipe::ENDS_SILENTLY);
    std::filesystem::path shownFolder = options.dir;
    try {
        shownFolder = locateVideoTsFolder(options.dir);
        // Shared: checks read side by side, never while a fix commits.
        const PreparedFolder prepared(shownFolder, options, FolderLock::Use::CHECK);
        warnOfOldBackups(prepared.folder());
        const bool interrupted = reportInterruptedFix(prepared.folder());
        if (interrupted && saysAllByExitStatus(options)) return EXIT_WOULD_CHANGE;
        MemoryStorage storage;
        FolderHost host(prepared.folder(), FILESET_IN_MEMORY);
        const LibraryRun library = runLibrary(host, storage, true);
        if (library.code != 0) {
            LastErrorInfo info{};
            MirvalenGetLastErrorInfo(&info);
            if (const auto empty = emptyFileBehind(library.code, info, prepared.folder()))
                throw HostError(joinedDetail(empty->what(), withLogCopyOfFailure(prepared.logTarget(), library.report, {})),
                                empty->file());
            showLibraryFailure("check", options, shownFolder, library.code, info,
                               withLogCopyOfFailure(prepared.logTarget(), library.report,
                                                    libraryFailureDetail(library.code, info, prepared.folder())));
            return EXIT_FAILED;
        }
        if (prepared.logTarget()) writeLogCopy(*prepared.logTarget(), library.report);
        // What a player finds on a disc of the folder, whatever its addresses say.
        FolderJudgement judged = judgeFolder(prepared.folder());
        if (saysAllByExitStatus(options) && !host.anyCopyHandedOver())
            return judged.damage.empty() ? EXIT_CONSISTENT : EXIT_FAILED;
        const auto copies = copiesOfRun(host, storage);
        std::vector<HandedOverCopy> handedOver;
        for (const auto& [name, bytes] : copies) handedOver.push_back(copyInMemory(name, bytes));
        CheckedRun run = readCheckedRun(library.report, handedOver, titleSetsOfTitles(prepared.folder()));
        run.interrupted = interrupted;
        run.judged = std::move(judged);
        showCheck(options, shownFolder, run);
        return exitStatusFor(run.verdict(options));
    } catch (const HostError& e) {
        showHostFailure("check", options, shownFolder, e);
    } catch (const std::exception& e) {
        showUnexpectedFailure("check", options, shownFolder, e);
    }
    return EXIT_FAILED;
}

} // namespace ploverdane_cli
