#include "check_command.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <optional>

#include "base/command_options.h"
#include "base/host_error.h"
#include "commit/backup_place.h"
#include "commit/leftovers.h"
#include "commit/run_names.h"
#include "folder/folder_host.h"
#include "folder/old_backups.h"
#include "folder/replaced_links.h"
#include "folder/title_set_listing.h"
#include "folder/video_ts_folder.h"
#include "image_check_command.h"
#include "judge/judge_mode.h"
#include "judge/judgement_text.h"
#include "platform/backup_folder.h"
#include "platform/commit_folder.h"
#include "platform/folder_entries.h"
#include "platform/side_by_side.h"
#include "platform/started_program.h"
#include "platform/stop_signals.h"
#include "platform/working_folder.h"
#include "ploverdane.h"
#include "run/memory_storage.h"
#include "run/prepared_folder.h"
#include "screen/command_report.h"
#include "screen/failed_library_run.h"
#include "screen/printable.h"

namespace ploverdane_cli {
namespace {

using HeldCopies = std::vector<std::pair<std::string, MemoryStorage::HeldBytes>>;

// The copies the library handed over, each under the name of its file; a
// check only reads them, where the storage holds them.
HeldCopies copiesOfRun(const FolderHost& host, const MemoryStorage& storage)
{
    HeldCopies copies;
    for (const DomainInfoFiles& domain : host.domains()) {
        for (const HostFile* file : {domain.ifo, domain.bup}) {
            if (file->replacementBuffer() == nullptr || !file->fileName()) continue;
            copies.emplace_back(*file->fileName(), storage.held(file->replacementBuffer()));
        }
    }
    return copies;
}

std::vector<std::string> namesOf(const HeldCopies& copies)
{
    std::vector<std::string> names;
    for (const auto& copy : copies) names.push_back(copy.first);
    return names;
}

// check -q without --log or --json says everything by its exit status; a
// run that handed over no copy found the set consistent, and its report
// need not be read to say so.
bool saysAllByExitStatus(const CommandOptions& options) { return options.quiet && !options.json && !options.log; }

// What a fix that was cut short left, each on its line: the next fix
// finishes it. A leftover that its commit record does not bear out is
// refused, by name.
bool reportInterruptedFix(const VideoTsFolder& folder, bool locked)
{
    CommitFolder commitFolder(*folder.held);
    const Leftovers left = trustLeftovers(commitFolder, folder.names);
    std::vector<std::string> lines;
    for (const RecoveryName& name : left.names) lines.push_back(name.file + "'s old content in " + name.kept);
    if (left.recordFound && left.names.empty()) lines.push_back("its commit record " + std::string(COMMIT_RECORD_NAME));
    std::vector<std::string> copies;
    for (const std::string& name : staleRunNamesIn(folder.names, locked))
        if (pathKind(folder.accessPathOf(name)) != PathKind::FOLDER) copies.push_back(name);
    std::sort(copies.begin(), copies.end());
    if (!copies.empty()) {
        std::string names;
        for (const std::string& name : copies) names += (names.empty() ? "" : ", ") + name;
        lines.push_back("its copies " + names);
    }
    std::vector<std::filesystem::path> partial = partialBackupsBeside(folder.dir);
    if (left.record.backup && std::find(partial.begin(), partial.end(), *left.record.backup) == partial.end() &&
        backupNameTaken(partialBackupNameOf(*left.record.backup)))
        partial.push_back(*left.record.backup);
    for (const std::filesystem::path& place : partial)
        lines.push_back("a backup folder it did not finish, " + partialBackupNameOf(place).u8string());
    for (const std::string& line : lines)
        std::cerr << printable("ploverdane check: a fix was interrupted: run fix again to finish it (it left " + line +
                               ")")
                  << '\n';
    if (left.record.backup && !left.names.empty() && backupNameTaken(*left.record.backup))
        if (const auto missing = firstNotKeptIn(*left.record.backup, left.names, left.record))
            std::cerr << printable("ploverdane check: " + left.record.backup->u8string() +
                                   ", the backup folder of the interrupted fix, does not hold " + *missing +
                                   " as it was: move it out of the way before fix --backup")
                      << '\n';
    return !lines.empty();
}

// A folder under a run's name has no run that owns it any more: said, as
// the next fix removes it only when it is empty.
void warnOfRunNamedFolders(const VideoTsFolder& folder)
{
    for (const RunNamedFolder& left : runNamedFolders(folder.held->accessPath(), folder.names))
        std::cerr << printable(
                         "ploverdane check: " + left.name + " is a folder under a name of ploverdane's runs" +
                         (left.empty ? "; the next fix removes it" : ", and not empty: move it out of the folder"))
                  << '\n';
}

// Not an error of the set, but of the disc an image of the folder makes.
void warnOfOldBackups(const VideoTsFolder& folder)
{
    for (const std::string& name : oldBackupsIn(folder.names))
        std::cerr << printable("ploverdane check: " + name + " would be burned onto the disc: move it out") << '\n';
    for (const std::string& name : oldBackupsInDiscFolder(folder.dir))
        std::cerr << printable(
                         "ploverdane check: " + name +
                         ", beside VIDEO_TS, would be burned onto the disc with it: move it out of the disc's folder")
                  << '\n';
}

// The most memory readied for a run's copies: a set whose IFO and BUP
// files take more gets the rest as its copies ask for it.
constexpr uint64_t MOST_PREPARED_BYTES = uint64_t{16} << 20;

// What the run's copies take at most: the IFO and BUP files whole.
size_t navigationFileBytes(const VideoTsFolder& folder)
{
    uint64_t bytes = 0;
    auto add = [&](const std::optional<std::string>& name) {
        if (name && folder.held) bytes += fileSizeIn(*folder.held, *name).value_or(0);
    };
    add(folder.vmg.ifo);
    add(folder.vmg.bup);
    for (const DomainFiles& titleSet : folder.titleSets) {
        add(titleSet.ifo);
        add(titleSet.bup);
    }
    return static_cast<size_t>(std::min(bytes, MOST_PREPARED_BYTES));
}

// The library's run and the judge's walk of the folder, side by side: the
// judge reads the folder, not what the run made of it, in a process of its
// own. Beside the run, the memory for its copies is readied.
struct RunAndJudgement {
    LibraryRun library;
    std::optional<FolderJudgement> judged;
    // What stopped the judge: it counts only once the run has succeeded.
    std::exception_ptr judgeFailure;
};

// What a player finds on a disc of the folder, whatever its addresses say:
// the judge locks and lists the folder held and walks it in a program of
// its own, started first, beside the command's own look at the folder and
// the library's run: of the two, it takes longer. None where no program
// can be started: the judge then walks in this process, after the run.
void startJudge(std::optional<StartedProgram>& judge, const HeldFolder& videoTs)
{
    try {
        judge.emplace(thisProgram(), std::vector<std::string>{JUDGE_MODE_ARGUMENT, videoTs.path().u8string()},
                      &videoTs);
    } catch (const HostError&) {
        // None: the judge walks here.
    }
}

RunAndJudgement runAndJudge(FolderHost& host, MemoryStorage& storage, std::optional<StartedProgram>& judge,
                            const VideoTsFolder& folder, const HeldFolder* movedInto)
{
    RunAndJudgement both;
    runSideBySide(2, [&](size_t i) {
        if (i == 0) {
            both.library = runLibrary(host, storage, true, movedInto);
            return;
        }
        try {
            storage.prepare(navigationFileBytes(folder));
        } catch (const std::exception&) {
            // Then the copies ask for their memory as they need it.
        }
    });
    try {
        // Without a process of its own, the judge walks here, after the run.
        both.judged = judge ? judgementFromText(judge->answer()) : judgeFolder(folder);
    } catch (...) {
        both.judgeFailure = std::current_exception();
    }
    return both;
}

} // namespace

int runCheck(const CommandOptions& options)
{
    if (options.image) return runImageCheck(options);
    // check changes nothing, so its stop line says nothing of changes.
    handleStopSignals("check", BrokenPipe::ENDS_SILENTLY);
    std::filesystem::path shownFolder = options.dir;
    return withFailuresShown("check", options, shownFolder, [&]() -> int {
        std::shared_ptr<const HeldFolder> held = locateVideoTsFolder(options.dir);
        shownFolder = held->path();
        std::optional<StartedProgram> judge;
        startJudge(judge, *held);
        // Shared: checks read side by side, never while a fix commits.
        const PreparedFolder prepared(std::move(held), options, FolderLock::Use::CHECK);
        warnOfOldBackups(prepared.folder());
        warnOfRunNamedFolders(prepared.folder());
        const bool interrupted = reportInterruptedFix(prepared.folder(), prepared.locked());
        if (interrupted && saysAllByExitStatus(options)) return EXIT_WOULD_CHANGE;
        MemoryStorage storage;
        // Bare names where the platform allows: over a thousand files to open,
        // each then one name to look up.
        const bool inside = workingFolderMoves();
        FolderHost host(prepared.folder(), FILESET_IN_MEMORY,
                        inside ? LibraryNaming::INSIDE_WORKING_FOLDER : LibraryNaming::THROUGH_HELD_FOLDER);
        RunAndJudgement both =
            runAndJudge(host, storage, judge, prepared.folder(), inside ? prepared.folder().held.get() : nullptr);
        const LibraryRun& library = both.library;
        if (library.code != 0) {
            LastErrorInfo info{};
            MirvalenGetLastErrorInfo(&info);
            return reportFailedLibraryRun({"check", options, shownFolder, prepared.folder(), prepared.logTarget()},
                                          library, info, sizesIn(prepared.folder()));
        }
        if (prepared.logTarget()) writeLogCopy(*prepared.logTarget(), library.report);
        if (both.judgeFailure) std::rethrow_exception(both.judgeFailure);
        FolderJudgement judged = std::move(*both.judged);
        if (saysAllByExitStatus(options) && !host.anyCopyHandedOver())
            return judged.damage.empty() ? EXIT_CONSISTENT : EXIT_FAILED;
        const auto copies = copiesOfRun(host, storage);
        std::vector<HandedOverCopy> handedOver;
        for (const auto& [name, bytes] : copies) handedOver.push_back(copyInMemory(name, bytes.data, bytes.size));
        CheckedRun run =
            readCheckedRun(library.report, handedOver, titleSetsOfTitles(prepared.folder()), options.tables);
        run.interrupted = interrupted;
        run.judged = std::move(judged);
        if (run.verdict(options) == Verdict::NEEDS_FIX) refuseLinksToReplace(prepared.folder(), namesOf(copies));
        showCheck(options, shownFolder, run);
        return exitStatusFor(run.verdict(options));
    });
}

} // namespace ploverdane_cli
