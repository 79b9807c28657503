/*
 * Runs the command over many discs by starting the program once per disc, several at a time. Batch
 * starts runs while there is room, waits for one to end, stores its outcome under the disc's index
 * and prints whatever is next in order. Discs that cannot or need not be run get an outcome
 * directly and take the same way out. A stop signal ends the starting, but runs already going are
 * still waited for and reported. The worst outcome, or the signal, decides the exit status.
 */
#include "batch/batch_run.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <set>

#include "base/host_error.h"
#include "batch/batch_report.h"
#include "batch/disc_search.h"
#include "batch/progress_line.h"
#include "folder/video_ts_folder.h"
#include "platform/folder_entries.h"
#include "platform/own_runs.h"
#include "platform/stop_signals.h"
#include "platform/terminal.h"
#include "screen/printable.h"

namespace ploverdane_cli {
namespace fs = std::filesystem;
namespace {

// A request of 0 jobs means none was given: the processor count then decides, up to
// DEFAULT_JOBS_BOUND. A given number skips that bound but not MOST_OWN_RUNS. The result is at
// least 1, since with 0 the loop in run() would never start a disc.
unsigned jobsFor(const BatchRequest& request)
{
    const unsigned jobs = request.jobs ? request.jobs : std::min(availableProcessors(), DEFAULT_JOBS_BOUND);
    return std::max(1u, std::min<unsigned>(jobs, MOST_OWN_RUNS));
}

// --backup=DIR with several discs: a folder for each inside DIR, named for
// the disc's folder (numbered where two discs share a name), ending as the
// program's backups do, so that a walk never takes one for a disc.
class BackupNames {
public:
    explicit BackupNames(const std::optional<fs::path>& dir) : dir_(dir) {}

    std::optional<fs::path> next(const FoundDisc& disc)
    {
        if (!dir_) return std::nullopt;
        // The folder is made at the first disc that needs it, so a batch that backs nothing up
        // leaves none behind. After a failure made_ stays false and the next disc tries again.
        if (!made_) {
            std::error_code error;
            fs::create_directories(*dir_, error);
            if (error) throw HostError("cannot make the backup folder: " + error.message(), *dir_);
            made_ = true;
        }
        const std::string base = discName(disc) + ".ploverdane-backup";
        std::string name = base;
        // Two discs both named FILM get FILM.ploverdane-backup and FILM.ploverdane-backup-2.
        for (unsigned number = 2; taken(name); ++number) name = base + "-" + std::to_string(number);
        given_.insert(name);
        return *dir_ / fs::u8path(name);
    }

private:
    // A disc whose VIDEO_TS folder cannot be located is named from its own path instead, so that
    // naming a backup does not fail for it.
    static std::string discName(const FoundDisc& disc)
    {
        fs::path videoTs = disc.path;
        try {
            videoTs = locateVideoTsFolder(disc.path)->path();
        } catch (const HostError&) {
        }
        const fs::path folder = fs::absolute(videoTs).lexically_normal();
        // A trailing slash leaves an empty last part, so one more step up is needed:
        // /discs/FILM/VIDEO_TS and /discs/FILM/VIDEO_TS/ both give FILM. For /VIDEO_TS the holder
        // is the root, which has no name, hence "disc" below.
        const fs::path holder = folder.has_filename() ? folder.parent_path() : folder.parent_path().parent_path();
        const std::string name = holder.filename().u8string();
        return name.empty() ? "disc" : name;
    }

    // The disk alone is not enough: next() only hands out a path, and nothing may exist there yet
    // when the following disc asks.
    bool taken(const std::string& name) const
    {
        return given_.count(name) != 0 || pathKind(*dir_ / fs::u8path(name)) != PathKind::NOTHING;
    }

    std::optional<fs::path> dir_;
    bool made_ = false;
    std::set<std::string> given_;
};

std::vector<std::string> runArguments(const BatchRequest& request, const FoundDisc& disc, BackupNames& backups)
{
    const CommandOptions& options = request.options;
    // The run gets --json whatever the batch itself prints, and --quiet and --log are not passed
    // on.
    std::vector<std::string> arguments{request.command, "--json"};
    // An image is judged as it is laid out: --pack is for folders.
    if (options.pack && !disc.image) arguments.push_back("--pack");
    if (request.command == "fix" && options.backup && !disc.image) {
        const std::optional<fs::path> place = backups.next(disc);
        arguments.push_back(place ? "--backup=" + place->u8string() : "--backup");
    }
    // Ends the options, so that a path starting with a hyphen is not read as one.
    arguments.push_back("--");
    arguments.push_back(disc.path.u8string());
    return arguments;
}

class Batch {
public:
    // outcomes_ and progress_ take their sizes from discs_, as the parameter is already moved
    // from. This relies on discs_ being declared before them.
    Batch(const BatchRequest& request, std::vector<FoundDisc> discs)
        : request_(request), discs_(std::move(discs)), outcomes_(discs_.size()), backups_(request.options.backupDir),
          progress_(standardErrorIsTerminal() && !request.options.quiet && !discs_.empty(), request.command,
                    discs_.size())
    {
        tally_.command = request.command;
        tally_.discs = discs_.size();
    }

    int run()
    {
        const unsigned jobs = jobsFor(request_);
        for (;;) {
            while (!stopped() && next_ < discs_.size() && runs_.running() < jobs) startNext();
            // Printing comes before the test for the end, or the last outcomes would reach neither
            // the output nor the tally.
            printReady();
            if (runs_.running() == 0 && (stopped() || next_ == discs_.size())) break;
            if (auto ended = runs_.waitForOne()) {
                const size_t disc = discOfRun_.at(ended->first);
                outcomes_[disc] = outcomeOfRun(request_.command, discs_[disc], ended->second);
                // The first signal seen is kept; later ones do not replace it.
                if (outcomes_[disc]->stopSignal && !stopSignal_) stopSignal_ = outcomes_[disc]->stopSignal;
            }
        }
        if (!stopSignal_) stopSignal_ = runs_.stopSignal();
        tally_.stopSignal = stopSignal_;
        progress_.clear();
        printSummary();
        return exitStatus();
    }

private:
    // A stop signal came to this process, or ended a disc's run (the
    // terminal's Ctrl+C reaches every run).
    bool stopped() const { return stopSignal_ != 0 || runs_.stopSignal() != 0; }

    void startNext()
    {
        const size_t index = next_++;
        const FoundDisc& disc = discs_[index];
        // Such a disc never takes a job, so the loop in run() goes straight on to the next one.
        if (!disc.error.empty()) {
            outcomes_[index] = outcomeOfFailure(request_.command, disc, disc.error);
            return;
        }
        if (request_.command == "fix" && disc.image && !disc.named) {
            outcomes_[index] = checkOnlyOutcome(request_.command, disc);
            return;
        }
        try {
            // If the backup folder or the start fails, the exception comes before the map gets an
            // entry, and only this disc is reported as failed.
            discOfRun_[runs_.start(runArguments(request_, disc, backups_))] = index;
        } catch (const HostError& e) {
            outcomes_[index] = outcomeOfFailure(request_.command, disc, e.what());
        }
    }

    // Each disc once the ones before it are out, in the discs' order.
    void printReady()
    {
        bool any = false;
        // With discs 0 and 2 finished and 1 still running, only 0 is printed; 2 waits until 1 is
        // in.
        for (; printed_ < outcomes_.size() && outcomes_[printed_]; ++printed_) {
            if (!any) progress_.clear();
            any = true;
            print(*outcomes_[printed_]);
            tally_.done.push_back(&*outcomes_[printed_]);
            const std::string& verdict = outcomes_[printed_]->verdict;
            if (verdict == "error") ++errors_;
            else if (needsSomething(verdict)) ++attention_;
        }
        if (any || !started_) progress_.show(printed_, attention_, errors_);
        started_ = true;
    }

    void print(const DiscOutcome& outcome)
    {
        // Flushing around the error lines keeps them just ahead of their disc's line when both
        // streams go to one terminal. They appear even with --quiet.
        std::cout << std::flush;
        std::cerr << outcome.errorLines << std::flush;
        if (request_.options.json) writeDiscDocument(std::cout, outcome);
        else if (!request_.options.quiet) std::cout << discLine(outcome) << '\n';
        std::cout << std::flush;
    }

    void printSummary()
    {
        if (request_.options.json) writeSummaryDocument(std::cout, tally_);
        else if (!request_.options.quiet) writeSummaryWords(std::cout, tally_);
    }

    int exitStatus() const
    {
        if (stopSignal_) return exitStatusForSignal(stopSignal_);
        int worst = EXIT_CONSISTENT;
        for (const DiscOutcome* outcome : tally_.done)
            worst = std::max(worst, std::min<int>(outcome->exitStatus, EXIT_FAILED));
        return worst;
    }

    // Held by reference: the request must outlive the batch.
    const BatchRequest& request_;
    std::vector<FoundDisc> discs_;
    // Same index as discs_, empty until the disc has an outcome. Never resized, because
    // tally_.done points into it.
    std::vector<std::optional<DiscOutcome>> outcomes_;
    // From the number runs_ gave a run to the disc's index, since runs end in any order.
    std::map<size_t, size_t> discOfRun_;
    BackupNames backups_;
    OwnRuns runs_;
    ProgressLine progress_;
    BatchTally tally_;
    size_t next_ = 0;
    size_t printed_ = 0;
    size_t attention_ = 0;
    size_t errors_ = 0;
    bool started_ = false;
    int stopSignal_ = 0;
};

} // namespace

int runBatch(const BatchRequest& request)
{
    Batch batch(request, findDiscs(request.paths, request.recursive));
    return batch.run();
}

} // namespace ploverdane_cli
