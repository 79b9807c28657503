#include <exception>

#include "base/commands.h"
#include "base/host_error.h"
#include "folder/complete_set.h"
#include "folder/folder_host.h"
#include "folder/title_set_listing.h"
#include "image/disc_image.h"
#include "image/extracted_set.h"
#include "image/image_layout.h"
#include "image/image_model.h"
#include "image/image_report.h"
#include "image/navigation_files.h"
#include "judge/bup_agreement.h"
#include "judge/player_walk.h"
#include "judge/verdict.h"
#include "platform/log_target.h"
#include "platform/private_folder.h"
#include "platform/stop_signals.h"
#include "run/discarding_storage.h"
#include "run/memory_storage.h"
#include "run/prepared_folder.h"
#include "screen/command_report.h"
#include "screen/library_failure_detail.h"

namespace ploverdane_cli {
namespace {

// The copies the library handed over, each under the name of its file.
std::vector<HandedOverCopy> copiesOfRun(const FolderHost& host, MemoryStorage& storage,
                                        std::vector<std::pair<std::string, Bytes>>& kept)
{
    for (const DomainInfoFiles& domain : host.domains())
        for (const HostFile* file : {domain.ifo, domain.bup})
            if (file->replacementBuffer() != nullptr && file->fileName())
                kept.emplace_back(*file->fileName(), storage.take(file->replacementBuffer()));
    std::vector<HandedOverCopy> copies;
    for (const auto& [name, bytes] : kept) copies.push_back(copyInMemory(name, bytes));
    return copies;
}

// A failure about the private folder's files is said of the image: the
// folder is gone once the run ends.
bool inFolder(const HostError& error, const PrivateFolder& folder)
{
    const std::filesystem::path& file = error.file();
    return !file.empty() && (file == folder.path() || file.parent_path() == folder.path());
}

HostError ofImage(const HostError& error, const PrivateFolder& folder, const std::filesystem::path& image)
{
    const std::filesystem::path& file = error.file();
    const std::string name = file == folder.path() ? "" : file.filename().u8string() + ": ";
    return HostError(name + error.what(), image);
}

std::optional<LogTarget> logTargetOf(const CommandOptions& options, const VideoTsFolder& set)
{
    if (!options.log) return std::nullopt;
    std::vector<std::filesystem::path> files = filesOf(set);
    files.push_back(options.dir);
    return logTargetFor(*options.log, options.logSource, set.dir, files);
}

int checkImage(const CommandOptions& options)
{
    DiscImage image(options.dir);
    const ImageLayout layout = readImageLayout(image);
    NavigationFiles navigation(image, layout.files);
    PrivateFolder folder;
    try {
        const VideoTsFolder set = extractSet(folder, layout.files, navigation);
        const std::optional<LogTarget> logTarget = logTargetOf(options, set);
        refuseIncompleteSet(set);
        // check -q without --json or --log says everything by its exit
        // status, which the player's view alone decides: no report.
        const bool withReport = !options.quiet || options.json || options.log;
        MemoryStorage storage;
        DiscardingStorage discarded;
        FolderHost host(set, FILESET_IN_MEMORY);
        const LibraryRun library =
            withReport ? runLibrary(host, storage, true) : runLibrary(host, discarded, false);
        if (library.code != 0) {
            LastErrorInfo info{};
            MirvalenGetLastErrorInfo(&info);
            std::string detail = libraryFailureDetail(library.code, info, set);
            detail += (detail.empty() ? "" : "; ") + std::string(PLAYER_VIEW_NOT_WALKED);
            showLibraryFailure("check", options, options.dir, library.code, info,
                               withLogCopyOfFailure(logTarget, library.report, detail));
            return EXIT_FAILED;
        }
        if (logTarget) writeLogCopy(*logTarget, library.report);
        ImageSource source(image, navigation);
        const SetModel model = imageModel(layout.files, source);
        ImageJudgement judged{layout.findings, Verdict::PLAYS, bupDifferences(model.files, source)};
        for (PlayerFinding& finding : walkPlayerView(model)) judged.findings.push_back(std::move(finding));
        judged.verdict = imageVerdict(judged.findings);
        if (withReport) {
            std::vector<std::pair<std::string, Bytes>> kept;
            const CheckedRun run =
                readCheckedRun(library.report, copiesOfRun(host, storage, kept), titleSetsOfTitles(set));
            showImageCheck(options, options.dir, run, judged);
        }
        return exitStatusFor(judged.verdict);
    } catch (const HostError& e) {
        if (!inFolder(e, folder)) throw;
        throw ofImage(e, folder, options.dir);
    }
}

} // namespace

int runImageCheck(const CommandOptions& options)
{
    // check changes nothing, so its stop line says nothing of changes.
    handleStopSignals("check", BrokenPipe::ENDS_SILENTLY);
    try {
        return checkImage(options);
    } catch (const HostError& e) {
        showHostFailure("check", options, options.dir, e);
    } catch (const std::exception& e) {
        showUnexpectedFailure("check", options, options.dir, e);
    }
    return EXIT_FAILED;
}

} // namespace ploverdane_cli
