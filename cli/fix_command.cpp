#include "fix_command.h"

#include <exception>
#include <iostream>
#include <map>
#include <optional>

#include "base/command_options.h"
#include "base/command_refusal.h"
#include "base/host_error.h"
#include "commit/backup_place.h"
#include "commit/commit.h"
#include "commit/leftovers.h"
#include "commit/run_names.h"
#include "folder/folder_host.h"
#include "folder/replaced_links.h"
#include "folder/title_set_listing.h"
#include "judge/folder_judge.h"
#include "judge/verdict.h"
#include "platform/backup_folder.h"
#include "platform/commit_folder.h"
#include "platform/stop_signals.h"
#include "ploverdane.h"
#include "run/memory_storage.h"
#include "run/prepared_folder.h"
#include "screen/command_report.h"
#include "screen/failed_library_run.h"
#include "screen/printable.h"

namespace ploverdane_cli {
namespace {

// The copy of one file, when the library handed one over. It makes one
// only for a file with a field to change, so a BUP that an interrupted fix
// already replaced gets none, and its file and backup stay as they are.
std::optional<Replacement> replacementOf(const HostFile& file, MemoryStorage& storage)
{
    if (file.replacementBuffer() == nullptr || !file.fileName()) return std::nullopt;
    return Replacement{*file.fileName(), storage.take(file.replacementBuffer())};
}

// The copies the library handed over, each under the name of its file.
std::vector<HandedOverCopy> copiesOfRun(const std::vector<DomainReplacement>& replacements)
{
    std::vector<HandedOverCopy> copies;
    for (const DomainReplacement& domain : replacements)
        for (const std::optional<Replacement>* replacement : {&domain.ifo, &domain.bup})
            if (*replacement) copies.push_back(copyInMemory((*replacement)->name, (*replacement)->content));
    return copies;
}

std::vector<std::string> replacedNames(const std::vector<DomainReplacement>& replacements)
{
    std::vector<std::string> names;
    for (const DomainReplacement& domain : replacements)
        for (const std::optional<Replacement>* replacement : {&domain.ifo, &domain.bup})
            if (*replacement) names.push_back((*replacement)->name);
    return names;
}

// The commit, with the stop signals held: a signal that comes meanwhile
// rolls it back (before the last rename) or waits for its end. Returns the
// exit status when the run ends here, or nothing when the set is fixed.
std::optional<int> commit(const VideoTsFolder& folder, CommitFolder& commitFolder, const Leftovers& leftovers,
                          const std::vector<DomainReplacement>& replacements, const CommandOptions& options,
                          const std::optional<std::filesystem::path>& backupPlace,
                          std::optional<std::filesystem::path>& backupKept)
{
    StopSignalsHeld signals;
    try {
        backupKept = commitReplacements(commitFolder, leftovers, replacements, {backupPlace}, signals);
    } catch (const CommitStopped& e) {
        signals.take();
        showStop("fix", options, folder.dir, e);
        return exitStatusForSignal(e.signal());
    } catch (const HostError& e) {
        showHostFailure("fix", options, folder.dir, e);
        const int signal = signals.take();
        return signal != 0 ? exitStatusForSignal(signal) : EXIT_FAILED;
    }
    setStopNote(" after the set was fixed");
    if (const int signal = signals.take()) {
        std::cerr << "ploverdane fix: stopped by " << stopSignalName(signal) << " after the set was fixed\n";
        return exitStatusForSignal(signal);
    }
    return std::nullopt;
}

// Where the commit keeps old contents (of the files it replaces, or those
// a killed run left), chosen before anything changes: the commit makes the
// folder once its record names it.
std::optional<std::filesystem::path> backupFor(const VideoTsFolder& folder, const Leftovers& leftovers,
                                               const std::vector<DomainReplacement>& replacements,
                                               const CommandOptions& options)
{
    if (!options.backup) return std::nullopt;
    if (options.backupDir) refuseBackupOnTheDisc(folder.dir, *options.backupDir);
    bool anything = !leftovers.names.empty() || leftovers.record.backup;
    for (const DomainReplacement& domain : replacements) anything = anything || domain.ifo || domain.bup;
    if (!anything) return std::nullopt;
    return chooseBackupPlace(folder.dir, options.backupDir, leftovers.record.backup);
}

// A fix that worked on one folder while the path given came to lead to
// another (a folder on the way renamed or swapped meanwhile) says which
// one it fixed, and does not say "Fixed" of a path that means another set.
void refuseMovedPath(const std::filesystem::path& given, const HeldFolder& fixed)
{
    bool same = false;
    try {
        same = fixed.isAt(locateVideoTsFolder(given)->accessPath());
    } catch (const HostError&) {
    }
    if (!same)
        throw HostError("the set in " + fixed.whereNow().u8string() +
                            " was fixed, but this path now leads elsewhere: a folder on its way was renamed or "
                            "replaced during the fix; look at both before using either",
                        given);
}

// What no fix of the addresses mends is left as it is, with what to do.
void refuseDamagedSet(const CheckedRun& run, const VideoTsFolder& folder)
{
    if (run.judged.damage.empty()) return;
    throw CommandRefusal(CommandErrorCode::DAMAGED_SET,
                         "the set is damaged, and no fix of its addresses mends it: " +
                             remedyFor(run.judged.damage.front()) + "; nothing was changed",
                         folder.dir);
}

// The copies are walked as a player would find them on a disc of the
// folder before anything is put in place: a fix commits only a set that plays.
void refuseCopiesThatDoNotPlay(const VideoTsFolder& folder, const std::vector<DomainReplacement>& replacements)
{
    std::map<std::string, SectorBytes> copies;
    for (const DomainReplacement& domain : replacements)
        for (const std::optional<Replacement>* replacement : {&domain.ifo, &domain.bup})
            if (*replacement) copies[(*replacement)->name] = (*replacement)->content;
    if (copies.empty()) return;
    const std::vector<PlayerFinding> findings = judgeCopies(folder, copies);
    if (findings.empty()) return;
    throw CommandRefusal(CommandErrorCode::COPIES_DO_NOT_PLAY,
                         "the fixed files would not play: " + findings.front().text + "; nothing was changed",
                         folder.dir);
}

} // namespace

int runFix(const CommandOptions& options)
{
    handleStopSignals("fix");
    setStopNote("; nothing was changed");
    std::filesystem::path shownFolder = options.dir;
    return withFailuresShown("fix", options, shownFolder, [&]() -> int {
        if (options.image)
            throw CommandRefusal(CommandErrorCode::DISC_IMAGE,
                                 "a disc image is never changed: fix the VIDEO_TS folder the image was made from, "
                                 "then build the image again",
                                 options.dir);
        // From here on the folder is reached through what was found now,
        // never by the path again.
        std::shared_ptr<const HeldFolder> held = locateVideoTsFolder(options.dir);
        shownFolder = held->path();
        // The folder is read under the lock, so that what the library sees
        // is what the commit replaces.
        const PreparedFolder prepared(std::move(held), options, FolderLock::Use::FIX);
        const VideoTsFolder& folder = prepared.folder();
        // What a killed fix left is judged before anything changes.
        CommitFolder commitFolder(*folder.held);
        const Leftovers leftovers = trustLeftovers(commitFolder, folder.names);
        removeStaleCopies(folder.held->accessPath(), folder.names, prepared.locked());
        for (const RunNamedFolder& left : runNamedFolders(folder.held->accessPath(), folder.names)) {
            if (left.empty) continue; // a live run's, where there is no lock
            std::cerr << printable("ploverdane fix: " + left.name + " is a folder under a name of ploverdane's runs, " +
                                   "and not empty: move it out of the folder")
                      << '\n';
        }
        // Backups beside the disc that a gone run did not finish: no one
        // else's while this run holds the folder's lock.
        if (prepared.locked())
            for (const std::filesystem::path& place : partialBackupsBeside(folder.dir)) removePartialBackup(place);
        // The copies stay in memory until the commit writes them into the
        // folder itself, through its own descriptors: no name the library
        // opens is ever in the folder.
        MemoryStorage storage;
        FolderHost host(folder, FILESET_IN_MEMORY);
        // The private report is gone before the commit begins.
        const LibraryRun library = runLibrary(host, storage, true);
        if (library.code != 0) {
            LastErrorInfo info{};
            MirvalenGetLastErrorInfo(&info);
            return reportFailedLibraryRun({"fix", options, shownFolder, folder, prepared.logTarget()}, library, info,
                                          sizesIn(folder));
        }
        std::vector<DomainReplacement> replacements;
        for (const DomainInfoFiles& domain : host.domains())
            replacements.push_back({replacementOf(*domain.ifo, storage), replacementOf(*domain.bup, storage)});
        // Nothing is put in place unless the report is whole and agrees with the copies.
        CheckedRun run =
            readCheckedRun(library.report, copiesOfRun(replacements), titleSetsOfTitles(folder), options.tables);
        run.judged = judgeFolder(folder);
        refuseDamagedSet(run, folder);
        // The copy of the report comes first: when it cannot be written,
        // nothing in the set has changed yet.
        if (prepared.logTarget()) writeLogCopy(*prepared.logTarget(), library.report);
        // A set that plays as it is stays as it is, unless --pack asks for the
        // packed layout; the commit still finishes what an interrupted fix left.
        if (!fixWrites(run, options)) replacements.clear();
        refuseLinksToReplace(folder, replacedNames(replacements));
        refuseCopiesThatDoNotPlay(folder, replacements);
        const std::optional<std::filesystem::path> backupPlace = backupFor(folder, leftovers, replacements, options);
        std::optional<std::filesystem::path> backupKept;
        if (const std::optional<int> ended =
                commit(folder, commitFolder, leftovers, replacements, options, backupPlace, backupKept))
            return *ended;
        refuseMovedPath(options.dir, *folder.held);
        showFix(options, shownFolder, run, replacedNames(replacements), backupKept);
        return EXIT_CONSISTENT;
    });
}

} // namespace ploverdane_cli
