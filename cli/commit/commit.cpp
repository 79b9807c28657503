#include "commit/commit.h"

#include <string>

#include "platform/commit_files.h"
#include "platform/run_files.h"
#include "commit/recovery_names.h"
#include "platform/replace_check.h"
#include "platform/stop_signals.h"
#include "run/temp_file_storage.h"

namespace fs = std::filesystem;

namespace ploverdane_cli {
namespace {

// Failures name the file the copy stands for: its temporary name means
// nothing to the user.
void check(const Failure& failure, const std::string& what, const fs::path& named)
{
    if (failure) throw HostError(what + ": " + *failure, named);
}

void syncCopy(const fs::path& copy, const fs::path& original)
{
    check(syncFile(copy), "cannot sync the patched copy to disk", original);
}

void syncTheFolder(const fs::path& folder) { check(syncFolder(folder), "cannot sync the folder to disk", folder); }

void takeOverPermissionsOf(const fs::path& copy, const fs::path& original)
{
    if (const Failure failure = takeOverPermissions(copy, original)) throw HostError(*failure, original);
}

// A synced copy of file, put in place under name by a rename, so that name
// holds either nothing or the whole copy.
void keepAsCopy(const fs::path& folder, const fs::path& file, const fs::path& name)
{
    const fs::path staging = createExclusiveFile(folder);
    try {
        check(copyContent(file, staging), "cannot copy the file to keep its old content", file);
        takeOverPermissionsOf(staging, file);
        check(syncFile(staging), "cannot sync the copy of its old content to disk", file);
        check(replaceName(staging, name), "cannot keep the file's old content", name);
    } catch (...) {
        removeFileQuietly(staging);
        forgetOnStop(staging);
        throw;
    }
    forgetOnStop(staging);
}

// Gives file the extra name name (which does not exist yet).
void keepReachable(const fs::path& folder, const fs::path& file, const fs::path& name)
{
    std::string failure;
    switch (linkName(file, name, failure)) {
    case LinkResult::LINKED: return;
    case LinkResult::NO_LINKS: keepAsCopy(folder, file, name); return;
    case LinkResult::FAILED:
        throw HostError("cannot give the file an extra name to keep its old content: " + failure, name);
    }
}

// One file to replace and where its content from before the run is kept.
struct Step {
    Replacement replacement;
    // The extra name this run made for the file: its recovery name, or a
    // run name when a killed run left a recovery name already (that one
    // holds older content and stays).
    fs::path undo;
    bool undoIsRecovery = false;
    bool replaced = false;
};

const char* const PUT_BACK = "; every replaced file was put back, nothing was changed";

class Commit {
public:
    Commit(const fs::path& folder, const CommitOptions& options, TempFileStorage& storage,
           const StopSignalsHeld& signals)
        : folder_(folder), options_(options), storage_(storage), signals_(signals)
    {
    }

    void run(const std::vector<Replacement>& bups, const std::vector<Replacement>& ifos)
    {
        for (const Replacement& replacement : bups) steps_.push_back(Step{replacement, {}, false, false});
        bupCount_ = bups.size();
        for (const Replacement& replacement : ifos) steps_.push_back(Step{replacement, {}, false, false});
        const std::vector<fs::path> touched = namesTouched();
        if (touched.empty()) return;
        checkReplaceable(folder_, touched);
        try {
            prepare();
            replaceAll();
        } catch (const HostError& e) {
            rollBack(e);
        }
        finish();
    }

private:
    // Everything the commit replaces, moves or removes.
    std::vector<fs::path> namesTouched() const
    {
        std::vector<fs::path> names;
        for (const Step& step : steps_) {
            names.push_back(step.replacement.original);
            if (options_.keepBackups) names.push_back(backupNameOf(step.replacement.original));
        }
        for (const RecoveryName& older : recoveryNamesIn(folder_)) {
            names.push_back(older.kept);
            if (options_.keepBackups) names.push_back(backupNameOf(older.file));
        }
        return names;
    }

    void stopIfSignalled() const
    {
        if (const int signal = signals_.pending())
            throw CommitStopped("stopped by " + stopSignalName(signal) + " during the commit", signal);
    }

    // Nothing visible changes here: copies synced, old contents given
    // extra names.
    void prepare()
    {
        // Every mode before the first sync: a sync after each change of mode
        // costs a journal commit per copy, where this way the first carries
        // them all.
        for (const Step& step : steps_) takeOverPermissionsOf(step.replacement.copy, step.replacement.original);
        for (const Step& step : steps_) syncCopy(step.replacement.copy, step.replacement.original);
        for (size_t i = 0; i < steps_.size(); ++i) {
            stopIfSignalled();
            Step& step = steps_[i];
            const fs::path recovery = recoveryNameOf(step.replacement.original);
            const fs::path undo = nameExists(recovery) ? runPrivateName(folder_, "keep" + std::to_string(i)) : recovery;
            keepReachable(folder_, step.replacement.original, undo);
            step.undo = undo;
            step.undoIsRecovery = undo == recovery;
        }
        if (!steps_.empty()) syncTheFolder(folder_);
    }

    void replaceAll()
    {
        for (size_t i = 0; i < steps_.size(); ++i) {
            if (i == bupCount_ && bupCount_ > 0) syncTheFolder(folder_);
            stopIfSignalled();
            Step& step = steps_[i];
            check(replaceName(step.replacement.copy, step.replacement.original, step.undo),
                  "cannot put the patched copy in place", step.replacement.original);
            step.replaced = true;
            storage_.release(step.replacement.copy);
        }
        if (!steps_.empty()) syncTheFolder(folder_);
    }

    // Back to the folder as it was. Files go back in the reverse order, IFOs
    // before BUPs, and stop at the first that cannot: an IFO never stays new
    // while its BUP is put back.
    [[noreturn]] void rollBack(const HostError& failure)
    {
        std::string stuck;
        for (size_t i = steps_.size(); i-- > 0 && stuck.empty();) {
            Step& step = steps_[i];
            if (!step.replaced) continue;
            if (const Failure failure = replaceName(step.undo, step.replacement.original)) {
                stuck = *failure;
                continue;
            }
            step.replaced = false;
            step.undo.clear();
        }
        for (Step& step : steps_)
            if (!step.replaced && !step.undo.empty()) removeName(step.undo);
        const bool synced = syncedQuietly();
        if (!stuck.empty())
            rethrowWith(failure, "; putting the old files back failed too (" + stuck + "): " + stillNew() +
                                     "; run fix again to finish");
        rethrowWith(failure, synced ? PUT_BACK : PUT_BACK + std::string(" (but the folder could not be synced to disk)"));
    }

    bool syncedQuietly() const
    {
        try {
            syncTheFolder(folder_);
            return true;
        } catch (const HostError&) {
            return false;
        }
    }

    // "VIDEO_TS.BUP is new, its old content is kept as .ploverdane-old.VIDEO_TS.BUP, ..."
    std::string stillNew() const
    {
        std::string text;
        for (const Step& step : steps_) {
            if (!step.replaced) continue;
            if (!text.empty()) text += ", ";
            text += step.replacement.original.filename().u8string() + " is new, its old content is kept as " +
                    recoveryNameOf(step.replacement.original).filename().u8string();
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
    // killed run left, become backups or go.
    void finish()
    {
        std::string failures;
        auto note = [&failures](const std::string& text) { failures += (failures.empty() ? "" : ", ") + text; };
        const std::vector<RecoveryName> kept = recoveryNamesIn(folder_);
        for (const RecoveryName& name : kept) {
            const fs::path backup = backupNameOf(name.file);
            if (!options_.keepBackups || isSameFile(name.kept, backup)) {
                if (const Failure failure = removeName(name.kept))
                    note("cannot remove " + name.kept.filename().u8string() + " (" + *failure + ")");
            } else if (const Failure failure = replaceBackup(name.kept, backup)) {
                note(name.file.filename().u8string() + "'s old content is kept as " + name.kept.filename().u8string() +
                     ", not as " + backup.filename().u8string() + " (" + *failure + ")");
            }
        }
        for (const Step& step : steps_)
            if (!step.undoIsRecovery) removeName(step.undo);
        if ((!kept.empty() || !steps_.empty()) && !syncedQuietly()) note("the folder could not be synced to disk");
        if (failures.empty()) return;
        throw HostError("the set is fixed, but " + failures + "; the next fix finishes this", folder_);
    }

    const fs::path& folder_;
    const CommitOptions& options_;
    TempFileStorage& storage_;
    const StopSignalsHeld& signals_;
    std::vector<Step> steps_;
    size_t bupCount_ = 0;
};

// The BUP or the IFO copies of every domain, by member.
std::vector<Replacement> copiesOf(const std::vector<DomainReplacement>& domains,
                                  std::optional<Replacement> DomainReplacement::*file)
{
    std::vector<Replacement> copies;
    for (const DomainReplacement& domain : domains)
        if (domain.*file) copies.push_back(*(domain.*file));
    return copies;
}

} // namespace

void commitReplacements(const fs::path& folder, const std::vector<DomainReplacement>& domains,
                        const CommitOptions& options, TempFileStorage& storage, const StopSignalsHeld& signals)
{
    Commit(folder, options, storage, signals)
        .run(copiesOf(domains, &DomainReplacement::bup), copiesOf(domains, &DomainReplacement::ifo));
}

} // namespace ploverdane_cli
