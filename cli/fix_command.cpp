#include <exception>
#include <iostream>
#include <optional>

#include "check_report.h"
#include "commands.h"
#include "commit.h"
#include "error_line.h"
#include "folder_host.h"
#include "folder_lock.h"
#include "host_error.h"
#include "library_log.h"
#include "ploverdane.h"
#include "stop_signals.h"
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
        std::cerr << hostErrorLine("fix", e) << '\n';
        return exitStatusForSignal(e.signal());
    } catch (const HostError& e) {
        std::cerr << hostErrorLine("fix", e) << '\n';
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
    try {
        // The folder is read under the lock, so that what the library sees
        // is what the commit replaces.
        const FolderLock lock(findVideoTsFolder(options.dir).dir, FolderLock::Use::FIX, options.quiet);
        const VideoTsFolder folder = findVideoTsFolder(options.dir);
        removeStaleCopies(folder.dir, lock.held());
        // fix prints no tables: the library's report is written only when asked for.
        std::optional<LibraryLog> log;
        if (options.log) log.emplace(options.log);
        TempFileStorage storage(folder.dir);
        FolderHost host(folder, 0);
        if (const int32_t code = Mirvalen(&host, &storage); code != 0) {
            LastErrorInfo info{};
            MirvalenGetLastErrorInfo(&info);
            std::cerr << libraryErrorLine("fix", code, info, failureDetail(storage, folder.dir)) << '\n';
            return EXIT_FAILED;
        }
        std::vector<FileChanges> changes;
        std::vector<DomainReplacement> replacements;
        for (const DomainInfoFiles& domain : host.domains())
            replacements.push_back({replacementOf(*domain.ifo, changes), replacementOf(*domain.bup, changes)});
        if (const std::optional<int> ended = commit(folder, replacements, options, storage)) return *ended;
        if (!options.quiet) {
            std::cout << "Fixed " << folder.dir.string() << "\n\n";
            printOutcome(changes, options.backup);
        }
        return EXIT_CONSISTENT;
    } catch (const HostError& e) {
        std::cerr << hostErrorLine("fix", e) << '\n';
    } catch (const std::exception& e) {
        std::cerr << "ploverdane fix: " << e.what() << '\n';
    }
    return EXIT_FAILED;
}

} // namespace ploverdane_cli
