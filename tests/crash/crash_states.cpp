/*
 * Enumerates the file system states that a power cut could leave at each point of a recorded run.
 * The constructor works out which later sync, if any, makes each change certain. build() then
 * visits every crash point, and crashAt() separates the uncertain changes before it from the
 * certain ones. Both models pick subsets by clearing flags in a vector with one flag per
 * operation, and add() replays the flagged operations on the initial state. A state whose
 * signature was seen before is counted but not stored, so a stored state carries the description
 * of the first crash that gave it.
 */
#include "crash/crash_states.h"

#include <functional>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace ploverdane_test::crash {

const char* modelName(Model model) { return model == Model::EXT4_ORDERED ? "ext4 data=ordered" : "POSIX minimum"; }

namespace {

// Stands for "no such sync". As the largest size_t it is never less than a crash point, so a test
// such as synced < k fails without a special case.
constexpr size_t NEVER = std::numeric_limits<size_t>::max();

// A file's changes that may persist or not, and which of them a state keeps.
enum class Kept {
    NONE,
    ALL,
    FIRST_ONLY,
    ALL_BUT_FIRST
};

class Builder {
public:
    Builder(const Record& record, Model model, const Bound& bound) : record_(record), model_(model), bound_(bound)
    {
        const std::vector<Op>& ops = record.ops;
        fileSyncedAt_.assign(ops.size(), NEVER);
        entriesSyncedAt_.assign(ops.size(), NEVER);
        for (size_t i = 0; i < ops.size(); ++i) {
            if (ops[i].changesFile()) fileSyncedAt_[i] = nextSync(i, {ops[i].inode});
            // An entry change that lists no folders counts as synced by itself, so under POSIX it
            // is certain at every crash point after it.
            if (ops[i].changesEntries()) entriesSyncedAt_[i] = ops[i].folders.empty() ? i : nextSync(i, ops[i].folders);
        }
    }

    CrashStates build()
    {
        // k counts finished operations, so n operations give n + 1 crash points, from nothing done
        // to everything done.
        for (size_t k = 0; k <= record_.ops.size(); ++k) crashAt(k);
        // Moves the result out, so a Builder serves for one build() only.
        return std::move(result_);
    }

private:
    // The first sync after op i that covers every one of inodes (each by
    // its own fsync, or all by a sync of everything).
    size_t nextSync(size_t i, const std::vector<int>& inodes) const
    {
        size_t covered = i;
        for (int inode : inodes) {
            size_t j = i + 1;
            while (j < record_.ops.size() &&
                   !(record_.ops[j].kind == OpKind::SYNC_ALL ||
                     (record_.ops[j].kind == OpKind::FSYNC && record_.ops[j].inode == inode)))
                ++j;
            if (j == record_.ops.size()) return NEVER;
            // The latest of the single syncs decides. For a rename at 2 between folders 1 and 4,
            // with an fsync of 1 at 5 and of 4 at 8, the answer is 8; had 4 no sync, it would be
            // NEVER.
            covered = std::max(covered, j);
        }
        return covered;
    }

    size_t lastSyncBefore(size_t k) const
    {
        // The test comes before the decrement, so the unsigned index ends cleanly after 0, and k
        // == 0 gives NEVER.
        for (size_t j = k; j-- > 0;)
            if (record_.ops[j].isSync()) return j;
        return NEVER;
    }

    bool entryCertain(size_t i, size_t k, size_t lastSync) const
    {
        // Without the NEVER test, its huge value would make every change look older than a sync
        // that does not exist.
        if (model_ == Model::EXT4_ORDERED) return lastSync != NEVER && i < lastSync;
        return entriesSyncedAt_[i] < k;
    }

    // The crash comes after the first k operations.
    void crashAt(size_t k)
    {
        point_ = k;
        const size_t lastSync = lastSyncBefore(k);
        std::vector<char> applied(k, 1);
        std::vector<size_t> uncertainEntries;
        std::map<int, std::vector<size_t>> uncertainFiles; // by inode
        for (size_t i = 0; i < k; ++i) {
            const Op& op = record_.ops[i];
            if (op.changesEntries() && !entryCertain(i, k, lastSync)) uncertainEntries.push_back(i);
            // A sync at index j has finished only if j < k. One at k or later, or NEVER, leaves
            // the change uncertain.
            if (op.changesFile() && fileSyncedAt_[i] >= k) uncertainFiles[op.inode].push_back(i);
        }
        const std::string at =
            "crash after " + std::to_string(k) + " calls" + (k > 0 ? " (last: " + record_.ops[k - 1].call + ")" : "");

        // The size is tested first because ops[k] does not exist at the end of the run.
        const bool durabilityPoint = k == record_.ops.size() || record_.ops[k].isSync();
        if (model_ == Model::EXT4_ORDERED) {
            // A prefix of the uncertain entry changes persists.
            for (size_t kept = 0; kept <= uncertainEntries.size(); ++kept) {
                // Sets every uncertain flag afresh on each pass: with three uncertain changes and
                // kept = 1 they become 1, 0, 0, and the message says 2 were lost.
                for (size_t j = 0; j < uncertainEntries.size(); ++j) applied[uncertainEntries[j]] = j < kept;
                const std::string how =
                    at + "; " + std::to_string(uncertainEntries.size() - kept) + " entry changes lost";
                fileVariants(applied, uncertainFiles, how, true, durabilityPoint);
            }
            return;
        }
        // POSIX: uncertain entry changes and each file's uncertain changes
        // are the units lost independently.
        std::vector<std::vector<size_t>> units;
        for (size_t i : uncertainEntries) units.push_back({i});
        for (const auto& [inode, changes] : uncertainFiles) units.push_back(changes);
        const unsigned maxLost = durabilityPoint ? bound_.droppedAtDurabilityPoint : 0;
        std::vector<size_t> lost;
        // Adds the current selection, then extends it by each later unit only, so every set of at
        // most maxLost units comes up once. Four units and a limit of 2 give 1 + 4 + 6 = 11 calls
        // of add(). Each call clears flags in its own copy, so applied stays whole for the next.
        std::function<void(size_t)> choose = [&](size_t from) {
            std::vector<char> selection = applied;
            std::string how = at + "; lost:";
            for (size_t unit : lost)
                for (size_t i : units[unit]) {
                    selection[i] = 0;
                    how += " " + std::to_string(i);
                }
            add(selection, lost.empty() ? at : how);
            if (lost.size() == maxLost) return;
            for (size_t unit = from; unit < units.size(); ++unit) {
                lost.push_back(unit);
                choose(unit + 1);
                lost.pop_back();
            }
        };
        choose(0);
        // choose() has already dealt with files kept or lost whole, so only the torn variants are
        // asked for.
        if (durabilityPoint) fileVariants(applied, uncertainFiles, at, false, true);
    }

    // Every file's uncertain changes kept or lost together, then (torn)
    // each file torn while the others' are kept.
    void fileVariants(std::vector<char>& applied, const std::map<int, std::vector<size_t>>& uncertainFiles,
                      const std::string& how, bool keptAndLost, bool torn)
    {
        if (keptAndLost) {
            // ALL must come first: it rewrites every file's flags, which undoes the NONE that an
            // earlier call leaves behind when it returns before the torn part.
            for (Kept kept : {Kept::ALL, Kept::NONE}) {
                for (const auto& [inode, changes] : uncertainFiles) keep(applied, changes, kept);
                add(applied, how + (kept == Kept::NONE && !uncertainFiles.empty() ? "; unsynced content lost" : ""));
            }
        }
        if (!bound_.tornFiles || !torn) return;
        for (const auto& [tornFile, tornChanges] : uncertainFiles) {
            // A single change cannot be torn: FIRST_ONLY would equal ALL, and ALL_BUT_FIRST would
            // equal NONE.
            if (tornChanges.size() < 2) continue;
            for (Kept kept : {Kept::FIRST_ONLY, Kept::ALL_BUT_FIRST}) {
                for (const auto& [inode, changes] : uncertainFiles)
                    keep(applied, changes, inode == tornFile ? kept : Kept::ALL);
                add(applied, how + "; file torn: " + record_.ops[tornChanges.front()].call);
            }
        }
        for (const auto& [inode, changes] : uncertainFiles) keep(applied, changes, Kept::ALL);
    }

    static void keep(std::vector<char>& applied, const std::vector<size_t>& changes, Kept kept)
    {
        for (size_t j = 0; j < changes.size(); ++j)
            applied[changes[j]] =
                kept == Kept::ALL || (kept == Kept::FIRST_ONLY && j == 0) || (kept == Kept::ALL_BUT_FIRST && j > 0);
    }

    // The state the applied operations leave; kept once.
    void add(const std::vector<char>& applied, const std::string& how)
    {
        ++result_.built;
        FsState state = record_.initial;
        std::map<int, std::vector<size_t>> changesKept;
        for (size_t i = 0; i < applied.size(); ++i) {
            if (!applied[i]) continue;
            const Op& op = record_.ops[i];
            // Entry changes are replayed at once, while file changes are gathered per inode so
            // that fileAfter() can look up the whole list. A refused entry change is simply passed
            // over, which is how an operation that depends on a lost one gets lost too.
            if (op.changesEntries()) applyEntryChange(state, op);
            else if (op.changesFile()) changesKept[op.inode].push_back(i);
        }
        for (const auto& [inode, changes] : changesKept) {
            const auto live = state.inodes.find(inode);
            // An inode whose creation was lost is not in the state, so its content changes are
            // dropped here.
            if (live != state.inodes.end()) live->second = fileAfter(inode, live->second, changes);
        }
        // The signature must be taken before the state is moved into the result.
        if (!seen_.insert(signature(state)).second) return;
        result_.distinct.push_back(CrashState{std::move(state), how, point_});
    }

    // Remembers the result per inode number and list of changes. start is not part of the key, so
    // it must be the same whenever a number comes back. The reference stays valid because later
    // insertions into a std::map do not move its elements.
    const Inode& fileAfter(int number, const Inode& start, const std::vector<size_t>& changes)
    {
        auto known = files_.find({number, changes});
        if (known != files_.end()) return known->second;
        Inode inode = start;
        for (size_t i : changes) applyFileChange(inode, record_.ops[i]);
        return files_.emplace(std::make_pair(number, changes), inode).first->second;
    }

    size_t contentHash(const std::shared_ptr<const std::string>& content)
    {
        auto known = hashes_.find(content.get());
        if (known == hashes_.end()) {
            known = hashes_.emplace(content.get(), std::hash<std::string>()(*content)).first;
            // If the string were freed, another one could get its address and be given the wrong
            // hash.
            held_.push_back(content);
        }
        return known->second;
    }

    // Describes only what a name leads to; an inode without an entry leaves no trace. The inode
    // number is included, so two hard links to one file differ from two files with equal content.
    std::string signature(const FsState& state)
    {
        std::string text;
        for (const auto& [path, number] : state.entries) {
            const Inode& inode = state.inodes.at(number);
            text += path + '\0' + std::to_string(number) + ':' + std::to_string(inode.mode) + ':' +
                (inode.folder ? std::string("d") : std::to_string(contentHash(inode.content))) + '\n';
        }
        return text;
    }

    // Held by reference, so the record must outlive the Builder.
    const Record& record_;
    Model model_;
    Bound bound_;
    std::vector<size_t> fileSyncedAt_, entriesSyncedAt_;
    std::map<std::pair<int, std::vector<size_t>>, Inode> files_;
    std::unordered_map<const std::string*, size_t> hashes_;
    std::vector<std::shared_ptr<const std::string>> held_; // keeps hashed contents' addresses unique
    std::unordered_set<std::string> seen_;
    CrashStates result_;
    size_t point_ = 0; // the crash point being built
};

} // namespace

CrashStates crashStates(const Record& record, Model model, const Bound& bound)
{
    return Builder(record, model, bound).build();
}

} // namespace ploverdane_test::crash
