/*
 * Checks a disc image in two ways: by the library's run on the set, and by a walk of the image as
 * a player reads it. The library runs early, on the places the ISO 9660 directory gives, while the
 * UDF file system is still being read; that run is kept only when the finished layout names the
 * same places. If the library fails, its failure is reported and nothing is walked. Otherwise the
 * findings of the layout and of the walk together decide the exit status, while differing BUP
 * files are shown but do not count towards it.
 */
#include "image_check_command.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/command_options.h"
#include "base/host_error.h"
#include "folder/title_set_listing.h"
#include "image/disc_image.h"
#include "image/image_host.h"
#include "image/image_layout.h"
#include "image/image_library_run.h"
#include "image/image_model.h"
#include "image/image_report.h"
#include "image/navigation_files.h"
#include "judge/bup_agreement.h"
#include "judge/player_walk.h"
#include "judge/verdict.h"
#include "platform/log_target.h"
#include "platform/stop_signals.h"
#include "run/memory_storage.h"
#include "run/prepared_folder.h"
#include "screen/command_report.h"
#include "screen/failed_library_run.h"

namespace ploverdane_cli {
namespace {

std::vector<HandedOverCopy> handedOver(const std::vector<std::pair<std::string, Bytes>>& copies)
{
    std::vector<HandedOverCopy> handed;
    for (const auto& [name, bytes] : copies) handed.push_back(copyInMemory(name, bytes));
    return handed;
}

// None when the set has no VIDEO_TS.IFO, when no listing can be had from its bytes, or when the
// listing has no table of titles.
std::optional<std::vector<uint8_t>> titleSetsOfTitles(const VideoTsFolder& set, NavigationFiles& navigation)
{
    if (!set.vmg.ifo) return std::nullopt;
    const std::optional<TitleSetListing> listing = titleSetListingOf(navigation.bytesOf(*set.vmg.ifo));
    return listing ? listing->titleSetOfTitle : std::nullopt;
}

std::optional<LogTarget> logTargetOf(const CommandOptions& options, const VideoTsFolder& set)
{
    if (!options.log) return std::nullopt;
    std::vector<std::filesystem::path> files = filesOf(set);
    files.push_back(options.dir);
    return logTargetFor(*options.log, options.logSource, set.dir, files);
}

// While libdvdread reads the image in its child, the library runs on the
// set where the ISO 9660 directory puts it: on an image whose two file
// systems agree, that is the layout's own set, and its run stands. Whatever
// goes wrong here is said, if at all, by the run on the layout's places.
std::unique_ptr<ImageLibraryRun> runWhereIso9660PutsTheSet(DiscImage& image, const ImageLayoutReading& reading,
                                                           const std::filesystem::path& imagePath, bool withReport)
{
    std::optional<ImageFiles> places = reading.iso9660Places();
    if (!places || places->empty()) return nullptr;
    try {
        auto run = std::make_unique<ImageLibraryRun>(image, std::move(*places), imagePath);
        run->run(withReport);
        return run;
    } catch (const std::exception&) {
        return nullptr;
    }
}

int checkImage(const CommandOptions& options)
{
    DiscImage image(options.dir);
    ImageLayoutReading reading(image);
    // check -q without --json or --log says everything by its exit
    // status, which the player's view alone decides: no report.
    const bool withReport = !options.quiet || options.json || options.log;
    std::unique_ptr<ImageLibraryRun> run = runWhereIso9660PutsTheSet(image, reading, options.dir, withReport);
    // Comes after the early run on purpose: the run fills the time the child needs for the UDF
    // file system, and the other way round the two would wait for each other.
    const ImageLayout layout = reading.finish();
    // A run on other places has judged other bytes than a player would read, so its result is
    // dropped whole and a new run is made on the layout's files.
    if (run && !samePlaces(run->files(), layout.files)) run.reset();
    if (!run) run = std::make_unique<ImageLibraryRun>(image, layout.files, options.dir);
    const VideoTsFolder& set = run->set();
    // This reference comes from run, so run must be settled by now and not be replaced further
    // down.
    NavigationFiles& navigation = run->navigation();
    // Holds layout by reference, so it must not outlive this function. A name the layout does not
    // have gives none, not zero.
    const FileSizes sizeOnImage = [&layout](const std::string& name) -> std::optional<uint64_t> {
        const auto found = layout.files.find(name);
        if (found == layout.files.end()) return std::nullopt;
        return found->second.bytes;
    };
    // Settled before the library's result is looked at, since the report of a failed run takes the
    // log target too.
    const std::optional<LogTarget> logTarget = logTargetOf(options, set);
    // An early run that was kept has already run; one made anew on the layout's files has not.
    if (!run->hasRun()) run->run(withReport);
    const LibraryRun& library = run->library();
    if (library.code != 0) {
        LastErrorInfo info{};
        MirvalenGetLastErrorInfo(&info);
        // Has to come before the report below, which takes info as it then stands.
        run->host().nameFilesOfImage(info);
        return reportFailedLibraryRun({"check", options, options.dir, set, logTarget}, library, info, sizeOnImage,
                                      PLAYER_VIEW_NOT_WALKED);
    }
    // Written before the walk, so a sector that the walk cannot read does not cost the user the
    // log.
    if (logTarget) writeLogCopy(*logTarget, library.report);
    ImageSource source(image, navigation);
    const SetModel model = imageModel(layout.files, source);
    // PLAYS is only a starting value: the verdict is drawn below, once the walk's findings have
    // joined those of the layout.
    ImageJudgement judged{layout.findings, Verdict::PLAYS, bupDifferences(model.files, source)};
    for (PlayerFinding& finding : walkPlayerView(model)) judged.findings.push_back(std::move(finding));
    judged.verdict = imageVerdict(judged.findings);
    if (withReport) {
        // Throws when the report is incomplete or its patch lines disagree with the copies the run
        // handed over, so nothing is shown from a report that is not believed.
        const CheckedRun checked = readCheckedRun(library.report, handedOver(run->host().copiesOfRun(run->storage())),
                                                  titleSetsOfTitles(set, navigation), options.tables);
        showImageCheck(options, options.dir, checked, judged);
    }
    return exitStatusFor(judged.verdict);
}

} // namespace

int runImageCheck(const CommandOptions& options)
{
    // check changes nothing, so its stop line says nothing of changes.
    handleStopSignals("check", BrokenPipe::ENDS_SILENTLY);
    return withFailuresShown("check", options, options.dir, [&] { return checkImage(options); });
}

} // namespace ploverdane_cli
