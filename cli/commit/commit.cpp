#include "commit/commit.h"

#include <algorithm>
#include <memory>
#include <string>

#include "commit/backup_place.h"
#include "commit/commit_record.h"
#include "commit/leftovers.h"
#include "commit/recovery_names.h"
#include "commit/run_names.h"
#include "platform/backup_folder.h"
#include "platform/commit_folder.h"
#include "platform/replace_check.h"
#include "platform/side_by_side.h"
#include "platform/stop_signals.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

const char* const PUT_BACK = "; every replaced file was put back, nothing was changed";
const char* const NOTHING_REPLACED = "; nothing was changed";
const char* const NOT_HELD =
    "the name no longer refers to the file this fix wrote (another program changed the folder)";

// One file to replace and where its content from before the run is kept.
struct Step {
    explicit Step(const Replacement* file) : replacement(file) {}

    const Replacement* replacement;
    std::vector<uint8_t> oldContent;
    RecordedFile recorded;
    std::string copy; // the run name the patched copy is written under
    // The extra name this run made for the file: its recovery name, or a
    // run name when a killed run left a recovery name already (that one
    // holds older content and stays).
    std::string undo;
    bool undoIsRecovery = false;
    bool replaced = false;

    const std::string& name() const { return replacement->name; }
};

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

class Commit {
public:
    Commit(CommitFolder& folder, const Leftovers& leftovers, const CommitOptions& options,
           const StopSignalsHeld& signals)
        : folder_(folder), options_(options), signals_(signals), older_(leftovers.names), carried_(leftovers.record),
          recordFound_(leftovers.recordFound)
    {
    }

    std::optional<fs::path> run(const std::vector<const Replacement*>& bups,
                                const std::vector<const Replacement*>& ifos)
    {
        for (const Replacement* replacement : bups) steps_.emplace_back(replacement);
        bupCount_ = bups.size();
        for (const Replacement* replacement : ifos) steps_.emplace_back(replacement);
        if (steps_.empty() && older_.empty() && !recordFound_) return std::nullopt;
        checkReplaceable(folder_.path(), namesTouched());
        try {
            prepare();
            replaceAll();
        } catch (const HostError& e) {
            rollBack(e);
        }
        finish();
        return backupKept_;
    }

private:
    fs::path pathOf(const std::string& name) const { return name.empty() ? folder_.path() : folder_.pathOf(name); }

    // Failures name the file the copy stands for: its temporary name means
    // nothing to the user.
    void check(const Outcome& outcome, const std::string& what, const std::string& named) const
    {
        if (!outcome.ok()) throw HostError(what + ": " + outcome.text(), pathOf(named));
    }

    void checkHeld(const std::string& name) const
    {
        if (!folder_.holdsWhatIsThere(name)) throw HostError(NOT_HELD, pathOf(name));
    }

    // Everything the commit replaces, moves or removes.
    std::vector<fs::path> namesTouched() const
    {
        std::vector<fs::path> names{pathOf(COMMIT_RECORD_NAME)};
        for (const Step& step : steps_) names.push_back(pathOf(step.name()));
        for (const RecoveryName& older : older_) names.push_back(pathOf(older.kept));
        return names;
    }

    void stopIfSignalled() const
    {
        if (const int signal = signals_.pending())
            throw CommitStopped("stopped by " + stopSignalName(signal) + " during the commit", signal);
    }

    // A new file of this run, removed again by the rollback if it is still there.
    void create(const std::string& name, const std::vector<uint8_t>& content, const std::string& what,
                const std::string& named)
    {
        check(folder_.createFile(name, content), what, named);
        created_.push_back(name);
    }

    // Nothing visible changes here: copies written and synced, the record
    // in place, old contents given extra names.
    void prepare()
    {
        // Never a backup: what a killed run had begun to keep, to be kept again.
        if (carried_.backup) removePartialBackup(*carried_.backup);
        giveBackReadOnlyAttributes();
        readOldContents();
        for (size_t i = 0; i < steps_.size(); ++i) {
            Step& step = steps_[i];
            step.copy = runName("copy" + std::to_string(i));
            create(step.copy, step.replacement->content, "cannot write the patched copy", step.name());
        }
        if (steps_.empty()) {
            // What a killed run left, before finish removes it; the record
            // names the backup folder before it is made.
            if (options_.backup && !older_.empty() && carried_.backup != options_.backup) {
                writeRecord(recordOfThisRun());
                syncTheFolder();
            }
            keepBackups();
            return;
        }
        const std::string record = runName("record");
        create(record, bytesOf(formatCommitRecord(recordOfThisRun())), "cannot write the commit record",
               COMMIT_RECORD_NAME);
        // Every owner and mode before the first sync: a sync after each
        // change costs a journal commit per copy, where this way the first
        // carries them all, the record's included.
        for (const Step& step : steps_)
            check(folder_.takeOverPermissions(step.copy, step.name()), "cannot give the patched copy the file's mode",
                  step.name());
        syncCopiesAndRecord(record);
        putRecordInPlace(record);
        // The record is durable before the extra names it speaks for: a
        // file system that need not keep the order of two renames could
        // otherwise keep the names without it after a power cut, and the
        // next fix would refuse them. The folder sync after the names makes
        // them durable before the first file is replaced.
        syncTheFolder();
        for (size_t i = 0; i < steps_.size(); ++i) {
            stopIfSignalled();
            Step& step = steps_[i];
            const std::string recovery = recoveryNameOf(step.name());
            step.undoIsRecovery = !folder_.nameExists(recovery);
            step.undo = step.undoIsRecovery ? recovery : runName("keep" + std::to_string(i));
            keepReachable(step, i);
        }
        syncTheFolder();
        keepBackups();
    }

    // On Windows a fix killed while an old file was writable for its
    // replacement (windows_commit_files.h) leaves it so; the record says
    // what it was, and the copy that replaces it takes the attribute over.
    void giveBackReadOnlyAttributes()
    {
        for (const RecordedFile& file : carried_.files)
            if (file.readOnly && folder_.nameExists(file.name) && !folder_.hasReadOnlyAttribute(file.name))
                check(folder_.giveReadOnlyAttribute(file.name), "cannot give the file its read-only attribute back",
                      file.name);
    }

    // Every file's content and both digests, side by side: a hundred title
    // sets are megabytes to read and hash.
    void readOldContents()
    {
        std::vector<std::string> names;
        for (const Step& step : steps_) names.push_back(step.name());
        std::vector<std::vector<uint8_t>> contents;
        const std::vector<Outcome> reads = folder_.readFiles(names, contents);
        for (size_t i = 0; i < steps_.size(); ++i) {
            check(reads[i], "cannot read the file before replacing it", steps_[i].name());
            steps_[i].oldContent = std::move(contents[i]);
            steps_[i].recorded.name = steps_[i].name();
            steps_[i].recorded.readOnly = folder_.hasReadOnlyAttribute(steps_[i].name());
        }
        runSideBySide(2 * steps_.size(), [this](size_t i) {
            Step& step = steps_[i / 2];
            if (i % 2 == 0) step.recorded.old = digestOf(step.oldContent);
            else step.recorded.replaced = digestOf(step.replacement->content);
        });
    }

    // All in one go: the disk's flushes are shared.
    void syncCopiesAndRecord(const std::string& record)
    {
        std::vector<std::string> names;
        for (const Step& step : steps_) names.push_back(step.copy);
        names.push_back(record);
        const std::vector<Outcome> syncs = folder_.syncFiles(names);
        for (size_t i = 0; i < steps_.size(); ++i)
            check(syncs[i], "cannot sync the patched copy to disk", steps_[i].name());
        check(syncs.back(), "cannot sync the commit record to disk", COMMIT_RECORD_NAME);
    }

    // The old contents: those a killed run left, borne out by its record,
    // and this run's.
    std::vector<RecoveryName> oldContents() const
    {
        std::vector<RecoveryName> kept = older_;
        for (const Step& step : steps_)
            if (step.undoIsRecovery) kept.push_back({step.undo, step.name()});
        return kept;
    }

    // Every recovery name holds the content its file had before the first
    // fix that did not finish, or before this one: that is what the backup
    // keeps, on disk before anything is replaced.
    void keepBackups()
    {
        const std::vector<RecoveryName> kept = oldContents();
        if (!options_.backup) return;
        if (kept.empty()) {
            // A killed run's backup, finished: the old files are there.
            if (carried_.backup == options_.backup && backupNameTaken(*options_.backup)) backupKept_ = options_.backup;
            return;
        }
        if (backupNameTaken(*options_.backup)) {
            takeOverBackup(kept);
            return;
        }
        backup_ = std::make_unique<BackupFolder>(*options_.backup);
        for (const RecoveryName& name : kept) {
            stopIfSignalled();
            backup_->keep(folder_.accessPathOf(name.kept), name.file);
        }
        backup_->complete();
        backupKept_ = options_.backup;
    }

    // The backup a killed run finished (the record names it, so this run's
    // place was chosen from it): it must hold every old content, whole.
    void takeOverBackup(const std::vector<RecoveryName>& kept)
    {
        if (const std::optional<std::string> missing = firstNotKeptIn(*options_.backup, kept, recordOfThisRun()))
            throw HostError("the backup folder an interrupted fix made does not hold " + *missing +
                                " as it was: move the folder out of the way and run fix again",
                            *options_.backup);
        backupKept_ = options_.backup;
    }

    // The record of a killed run, for the recovery names it left, and this
    // run's files: a file with an older recovery name keeps its old digest.
    CommitRecord recordOfThisRun() const
    {
        CommitRecord record = carried_;
        record.backup = options_.backup;
        for (const Step& step : steps_) {
            bool carried = false;
            for (RecordedFile& file : record.files)
                if (file.name == step.name()) {
                    file.replaced = step.recorded.replaced;
                    file.readOnly = file.readOnly || step.recorded.readOnly;
                    carried = true;
                }
            if (!carried) record.files.push_back(step.recorded);
        }
        return record;
    }

    void putRecordInPlace(const std::string& staging)
    {
        check(folder_.replaceName(staging, COMMIT_RECORD_NAME), "cannot put the commit record in place",
              COMMIT_RECORD_NAME);
        recordWritten_ = true;
        checkHeld(COMMIT_RECORD_NAME);
    }

    void writeRecord(const CommitRecord& record)
    {
        const std::string staging = runName("record");
        create(staging, bytesOf(formatCommitRecord(record)), "cannot write the commit record", COMMIT_RECORD_NAME);
        check(folder_.syncFile(staging), "cannot sync the commit record to disk", COMMIT_RECORD_NAME);
        putRecordInPlace(staging);
    }

    void syncTheFolder() { check(folder_.sync(), "cannot sync the folder to disk", {}); }

    // Gives the file its extra name step.undo (which does not exist yet):
    // a link, or a synced copy put in place by a rename.
    void keepReachable(Step& step, size_t index)
    {
        std::string failure;
        switch (folder_.linkName(step.name(), step.undo, failure)) {
        case LinkResult::LINKED: break;
        case LinkResult::NO_LINKS: {
            const std::string staging = runName("stage" + std::to_string(index));
            create(staging, step.oldContent, "cannot copy the file to keep its old content", step.name());
            check(folder_.takeOverPermissions(staging, step.name()),
                  "cannot give the copy of its old content the file's mode", step.name());
            check(folder_.syncFile(staging), "cannot sync the copy of its old content to disk", step.name());
            check(folder_.replaceName(staging, step.undo), "cannot keep the file's old content", step.undo);
            break;
        }
        case LinkResult::FAILED:
            throw HostError("cannot give the file an extra name to keep its old content: " + failure,
                            pathOf(step.undo));
        }
        checkHeld(step.undo);
        checkHeld(step.name());
    }

    void replaceAll()
    {
        for (size_t i = 0; i < steps_.size(); ++i) {
            // Every new BUP durable before the first IFO: a power cut must
            // never keep a new IFO beside its old BUP.
            if (i == bupCount_ && bupCount_ > 0) syncTheFolder();
            stopIfSignalled();
            Step& step = steps_[i];
            check(folder_.replaceName(step.copy, step.name(), step.undo), "cannot put the patched copy in place",
                  step.name());
            step.replaced = true;
            checkHeld(step.name());
        }
        if (!steps_.empty()) syncTheFolder();
    }

    // Back to the folder as it was. Files go back in the reverse order, IFOs
    // before BUPs, and stop at the first that cannot: an IFO never stays new
    // while its BUP is put back.
    [[noreturn]] void rollBack(const HostError& failure)
    {
        // The words say what was undone: a run that failed before its first
        // rename has put nothing back.
        const bool anyReplaced =
            std::any_of(steps_.begin(), steps_.end(), [](const Step& step) { return step.replaced; });
        std::string stuck;
        for (size_t i = steps_.size(); i-- > 0 && stuck.empty();) {
            Step& step = steps_[i];
            if (!step.replaced) continue;
            const Outcome back = folder_.replaceName(step.undo, step.name());
            if (!back.ok()) {
                stuck = back.text();
                continue;
            }
            if (!folder_.holdsWhatIsThere(step.name())) {
                stuck = NOT_HELD;
                continue;
            }
            step.replaced = false;
            step.undo.clear();
        }
        std::string left;
        auto removeOrNote = [this, &left](const std::string& name) {
            if (!folder_.nameExists(name)) return;
            const Outcome removed = folder_.removeName(name);
            if (!removed.ok()) left += (left.empty() ? "" : ", ") + name + " (" + removed.text() + ")";
        };
        for (Step& step : steps_)
            if (!step.replaced && !step.undo.empty()) removeOrNote(step.undo);
        for (const std::string& name : created_) removeOrNote(name);
        // A backup of a run that changed nothing is no backup; it goes
        // while the record that names it is still there.
        if (stuck.empty() && backup_) {
            backup_->discard();
            backupKept_.reset();
        }
        // The record stays while a file it speaks for is still new, and
        // until the names it speaks for are durably gone.
        if (stuck.empty() && recordWritten_ && folder_.sync().ok()) {
            if (carried_.files.empty()) removeOrNote(COMMIT_RECORD_NAME);
            else putBackRecordOfKilledRun(left);
        }
        const bool synced = folder_.sync().ok();
        const std::string notRemoved = left.empty()
            ? ""
            : "; these files of the run could not be removed: " + left + " (the next fix removes them)";
        if (!stuck.empty())
            rethrowWith(failure,
                        "; putting the old files back failed too (" + stuck + "): " + stillNew() + notRemoved +
                            "; run fix again to finish");
        if (!left.empty()) rethrowWith(failure, (anyReplaced ? "; every replaced file was put back" : "") + notRemoved);
        const std::string done = anyReplaced ? PUT_BACK : NOTHING_REPLACED;
        rethrowWith(failure, synced ? done : done + " (but the folder could not be synced to disk)");
    }

    void putBackRecordOfKilledRun(std::string& left)
    {
        try {
            writeRecord(carried_);
        } catch (const HostError& e) {
            left += (left.empty() ? "" : ", ") + std::string(COMMIT_RECORD_NAME) + " (" + e.what() + ")";
            // A staging name left behind is the next fix's to remove.
            if (folder_.nameExists(runName("record"))) static_cast<void>(folder_.removeName(runName("record")));
        }
    }

    // "VIDEO_TS.BUP is new, its old content is kept as .ploverdane-old.VIDEO_TS.BUP, ..."
    std::string stillNew() const
    {
        std::string text;
        for (const Step& step : steps_) {
            if (!step.replaced) continue;
            if (!text.empty()) text += ", ";
            text += step.name() + " is new, its old content is kept as " + recoveryNameOf(step.name());
        }
        return text;
    }

    [[noreturn]] static void rethrowWith(const HostError& failure, const std::string& addition)
    {
        if (const auto* stopped = dynamic_cast<const CommitStopped*>(&failure))
            throw CommitStopped(std::string(stopped->what()) + addition, stopped->signal());
        throw HostError(failure.what() + addition, failure.file());
    }

    // Every copy is in place: the old contents, this run's and those a
    // killed run left, go (a backup holds them already); the record goes last.
    void finish()
    {
        std::string failures;
        auto note = [&failures](const std::string& text) { failures += (failures.empty() ? "" : ", ") + text; };
        auto removeOrNote = [this, &note](const std::string& name) {
            const Outcome removed = folder_.removeName(name);
            if (!removed.ok()) note("cannot remove " + name + " (" + removed.text() + ")");
        };
        for (const RecoveryName& name : oldContents()) removeOrNote(name.kept);
        for (const Step& step : steps_)
            if (!step.undoIsRecovery) removeOrNote(step.undo);
        // The record goes last, once every name it speaks for is gone, and
        // durably so: a power cut must not keep a name without its record.
        bool synced = true;
        if (failures.empty() && (recordWritten_ || recordFound_)) {
            synced = folder_.sync().ok();
            if (synced) removeOrNote(COMMIT_RECORD_NAME);
        }
        if (!synced || !folder_.sync().ok()) note("the folder could not be synced to disk");
        for (const Step& step : steps_)
            if (!folder_.holdsWhatIsThere(step.name()))
                note(step.name() + " no longer refers to the file this fix wrote");
        if (failures.empty()) return;
        throw HostError("the set is fixed, but " + failures + "; the next fix finishes this", folder_.path());
    }

    CommitFolder& folder_;
    const CommitOptions& options_;
    const StopSignalsHeld& signals_;
    std::vector<Step> steps_;
    size_t bupCount_ = 0;
    const std::vector<RecoveryName> older_; // left by a killed fix, borne out by its record
    const CommitRecord carried_;            // the record's entries for those
    const bool recordFound_;
    bool recordWritten_ = false;
    std::vector<std::string> created_;     // run names this commit created
    std::unique_ptr<BackupFolder> backup_; // the backup this run made
    std::optional<fs::path> backupKept_;   // the one that holds the old contents
};

// The BUP or the IFO copies of every domain, by member.
std::vector<const Replacement*> copiesOf(const std::vector<DomainReplacement>& domains,
                                         std::optional<Replacement> DomainReplacement::*file)
{
    std::vector<const Replacement*> copies;
    for (const DomainReplacement& domain : domains)
        if (domain.*file) copies.push_back(&*(domain.*file));
    return copies;
}

} // namespace

std::optional<fs::path> commitReplacements(CommitFolder& folder, const Leftovers& leftovers,
                                           const std::vector<DomainReplacement>& domains, const CommitOptions& options,
                                           const StopSignalsHeld& signals)
{
    return Commit(folder, leftovers, options, signals)
        .run(copiesOf(domains, &DomainReplacement::bup), copiesOf(domains, &DomainReplacement::ifo));
}

} // namespace ploverdane_cli
