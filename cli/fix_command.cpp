#include <exception>
#include <iostream>
#include <optional>

#include "screen/command_report.h"
#include "base/commands.h"
#include "commit/commit.h"
#include "folder/folder_host.h"
#include "folder/title_set_listing.h"
#include "base/host_error.h"
#include "ploverdane.h"
#include "run/prepared_folder.h"
#include "screen/library_failure_detail.h"
#include "platform/stop_signals.h"
#include "run/temp_file_storage.h"
#include "platform/separators.h"

namespace ploverdane_cli {
namespace {

// The copy of one file, when the library handed one over. It makes one
// only for a file with a field to change, so a BUP that an interrupted fix
// already replaced gets none, and its file and backup stay as they are.
std::optional<Replacement> replacementOf(const VideoTsFolder& folder, const HostFile& file)
{
    if (!file.replacementFile() || !file.fileName()) return std::nullopt;
    return Replacement{folder.pathOf(*file.fileName()), *file.replacementFile()};
}

// What the host knows about a failure that the status record may not say:
// its own failure to make a temporary file, or that copies were being made.
std::string failureDetail(const TempFileStorage& storage, const std::filesystem::path& folder)
{
    if (!storage.failure().empty()) return storage.failure();
    if (storage.namesGiven() == 0) return {};
    return "while writing the patched copies into " + shownPath(folder) + " (nothing was replaced)";
}

// The copies the library handed over, each under the name of its file.
std::vector<HandedOverCopy> copiesOfRun(const FolderHost& host)
{
    std::vector<HandedOverCopy> copies;
    for (const DomainInfoFiles& domain : host.domains())
        for (const HostFile* file : {domain.ifo, domain.bup})
            if (file->replacementFile() && file->fileName())
                copies.push_back(copyInFile(*file->fileName(), *file->replacementFile()));
    return copies;
}

std::vector<std::string> replacedNames(const std::vector<DomainReplacement>& replacements)
{
    std::vector<std::string> names;
    for (const DomainReplacement& domain : replacements)
        for (const std::optional<Replacement>& replacement : {domain.ifo, domain.bup})
            if (replacement) names.push_back(replacement->original.filename().u8string());
    return names;
}

// The commit, with the stop signals held: a signal that comes meanwhile
// rolls it back (before the last rename) or waits for its end. Returns the
// exit status when the run ends here, or nothing when the set is fixed.
std::optional<int> commit(const VideoTsFolder& folder, const std::vector<DomainReplacement>& replacements,
                          const CommandOptions& options, TempFileStorage& storage)
{
    StopSignalsHeld signals;
    try {
        commitReplacements(folder.dir, replacements, {options.backup}, storage, signals);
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

} // namespace

int runFix(const CommandOptions& options)
{
    handleStopSignals("fix");
    setStopNote("; nothing was changed");
    std::filesystem::path shownFolder = options.dir;
    try {
        shownFolder = locateVideoTsFolder(options.dir, "fix");
        // The folder is read under the lock, so that what the library sees
        // is what the commit replaces.
        const PreparedFolder prepared(shownFolder, options, FolderLock::Use::FIX);
        const VideoTsFolder& folder = prepared.folder();
        removeStaleCopies(folder.dir, prepared.locked());
        TempFileStorage storage(folder.dir);
        FolderHost host(folder, 0);
        // The private report is gone before the commit begins.
        const LibraryRun library = runLibrary(host, storage, true);
        if (library.code != 0) {
            LastErrorInfo info{};
            MirvalenGetLastErrorInfo(&info);
            if (const auto empty = emptyFileBehind(library.code, info, folder))
                throw HostError(joinedDetail(empty->what(), withLogCopyOfFailure(prepared.logTarget(), library.report, {})),
                                empty->file());
            showLibraryFailure("fix", options, shownFolder, library.code, info,
                               withLogCopyOfFailure(prepared.logTarget(), library.report,
                                                    joinedDetail(libraryFailureDetail(library.code, info, folder),
                                                                 failureDetail(storage, folder.dir))));
            return EXIT_FAILED;
        }
        // Nothing is put in place unless the report is whole and agrees with the copies.
        const CheckedRun run = readCheckedRun(library.report, copiesOfRun(host), titleSetsOfTitles(folder));
        // The copy of the report comes first: when it cannot be written,
        // nothing in the set has changed yet.
        if (prepared.logTarget()) writeLogCopy(*prepared.logTarget(), library.report);
        // A set that plays as it is stays as it is, unless --pack asks for the
        // packed layout; the commit still finishes what an interrupted fix left.
        const bool changes = run.verdict(options) == Verdict::NEEDS_FIX;
        std::vector<DomainReplacement> replacements;
        for (const DomainInfoFiles& domain : host.domains()) {
            if (!changes) continue;
            replacements.push_back({replacementOf(folder, *domain.ifo), replacementOf(folder, *domain.bup)});
        }
        if (const std::optional<int> ended = commit(folder, replacements, options, storage)) return *ended;
        showFix(options, shownFolder, run, replacedNames(replacements));
        return EXIT_CONSISTENT;
    } catch (const HostError& e) {
        showHostFailure("fix", options, shownFolder, e);
    } catch (const std::exception& e) {
        showUnexpectedFailure("fix", options, shownFolder, e);
    }
    return EXIT_FAILED;
}

} // namespace ploverdane_cli
