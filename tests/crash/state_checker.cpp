/*
 * Judges one crash state of a fix: whether the set files the cut left are old or new, and whether
 * a second fix can finish from there. checkState is the way in. It first checks the modelled state
 * in memory, then writes it into the scratch folder, runs check and after it fix there, and reads
 * the folder back for the checks on the finished set. The helpers add faults to one shared list
 * instead of stopping at the first, so one state can report several. check has to run before the
 * second fix, because both work on the same folder.
 */
#include "crash/state_checker.h"

#include <algorithm>
#include <regex>
#include <sstream>

#include <openssl/sha.h>
#include <sys/stat.h>

#include "cli/cli_runner.h"

namespace fs = std::filesystem;

namespace ploverdane_test::crash {

bool FixRun::backup() const
{
    // A named backup folder counts as asking for backups even when options has no --backup:
    // checkState builds --backup=DIR from backupDir.
    return !backupDir.empty() || std::find(options.begin(), options.end(), "--backup") != options.end();
}

bool FixRun::pack() const { return std::find(options.begin(), options.end(), "--pack") != options.end(); }

namespace {

std::string fileName(const std::string& path) { return fs::path(path).filename().string(); }

// rfind with position 0 looks only at the start of the name: .ploverdane-commit matches,
// X.ploverdane-partial does not.
bool isLeftover(const std::string& path) { return fileName(path).rfind(".ploverdane-", 0) == 0; }

bool endsWith(const std::string& text, const std::string& end)
{
    // The size test comes first because the subtraction would wrap around for a text shorter than
    // end.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A backup folder being made: never a backup.
bool isPartialBackup(const std::string& path) { return endsWith(path, ".ploverdane-partial"); }

// The folder --backup=DIR names, or one beside the disc's folder (the one
// holding VIDEO_TS) named for it, as fix --backup makes them.
bool isBackupFolder(const FixRun& run, const std::string& path)
{
    // With a named folder only that exact path counts; the name pattern below is not tried.
    if (!run.backupDir.empty()) return path == run.backupDir;
    // For the disc folder MOVIE/VIDEO_TS this gives MOVIE, so MOVIE.ploverdane-backup-1 beside it
    // matches. When VIDEO_TS lies directly in the root there is no folder to name a backup for,
    // and nothing matches.
    const std::string disc = parentOf(run.disc);
    return !disc.empty() && parentOf(path) == parentOf(disc) &&
        fileName(path).rfind(fileName(disc) + ".ploverdane-backup-", 0) == 0 && !isPartialBackup(path);
}

// What a cut run leaves that the set never has: names in the disc's folder
// a fix makes and removes, and backup folders under their temporary names.
std::vector<std::string> leftoversIn(const FsState& state, const FixRun& run)
{
    std::vector<std::string> left;
    // A name the whole fix leaves as well is not the cut's doing, and neither is a partial backup
    // folder that was there before the run; both are passed over.
    for (const auto& [path, number] : state.entries)
        if ((parentOf(path) == run.disc && isLeftover(path) && !run.after.entries.count(path)) ||
            (isPartialBackup(path) && !run.before.entries.count(path)))
            left.push_back(path);
    return left;
}

// Where a backup of this run may be: NAME.bak beside NAME, or NAME in a
// backup folder beside the disc's folder. The set file it stands for, or "".
std::string backedUpFile(const FixRun& run, const std::string& path)
{
    const std::string folder = parentOf(path);
    const std::string name = fileName(path);
    // A.IFO.bak gives A.IFO; a bare .bak stands for no file. The result need not be a set file, so
    // callers look it up in run.pristine.
    if (folder == run.disc && name.size() > 4 && name.compare(name.size() - 4, 4, ".bak") == 0)
        return run.disc + "/" + name.substr(0, name.size() - 4);
    if (isBackupFolder(run, folder)) return run.disc + "/" + name;
    return "";
}

std::string describe(const std::string* content)
{
    // contentAt gives nullptr for a folder too, so "missing" also covers a folder in the file's
    // place.
    return content ? std::to_string(content->size()) + " bytes" : "missing";
}

// Files that were there before the recorded fix and are neither part of the
// set nor a leftover of an earlier run: VOB files and earlier backups. Each
// is still whole; an earlier NAME.bak may also hold this run's backup.
void checkEarlierFiles(const FsState& state, const FixRun& run, const std::string& when,
                       std::vector<std::string>& faults)
{
    for (const auto& [path, number] : run.before.entries) {
        const Inode& inode = run.before.inodes.at(number);
        // Set files have their own checks, in checkSetFiles and checkFinished, and a second fix
        // may remove leftovers.
        if (inode.folder || run.pristine.count(path) || isLeftover(path)) continue;
        const std::string* now = contentAt(state, path);
        if (now && *now == *inode.content) continue;
        const std::string file = backedUpFile(run, path);
        // The one change allowed to an earlier file: this run was asked for backups, the name is a
        // backup place of a set file, and it now holds that file's pristine bytes exactly.
        if (now && !file.empty() && run.backup() && run.pristine.count(file) && *now == run.pristine.at(file)) continue;
        faults.push_back(when + ": " + path + ", there before the fix, is " + (now ? "changed" : "gone"));
    }
}

// Backups this run made hold the content from before the first fix, whole.
std::map<std::string, int> checkNewBackups(const FsState& state, const FixRun& run, const std::string& when,
                                           std::vector<std::string>& faults)
{
    std::map<std::string, int> whole; // set file -> how many backups hold its first content
    for (const auto& [path, number] : state.entries) {
        const Inode& inode = state.inodes.at(number);
        if (inode.folder) continue;
        // A copy in a folder still under its temporary name gets "" here, so a half-written one
        // there is no fault.
        const std::string file = backedUpFile(run, path);
        if (file.empty() || !run.pristine.count(file)) continue;
        // Other bytes in a backup's place are accepted if the same bytes were there before the
        // run: an earlier file that this run has not replaced.
        const std::string* before = contentAt(run.before, path);
        if (*inode.content == run.pristine.at(file)) ++whole[file];
        else if (!before || *before != *inode.content)
            faults.push_back(when + ": the backup " + path + " does not hold " + file + " as it was (" +
                             describe(inode.content.get()) + ")");
    }
    return whole;
}

bool isNew(const FsState& state, const FixRun& run, const std::string& path)
{
    const std::string *now = contentAt(state, path), *before = contentAt(run.before, path),
                      *fixed = contentAt(run.after, path);
    // A file the fix leaves as it was is not new, so the order rule in checkBupsBeforeIfos does
    // not bind it.
    return now && fixed && *now == *fixed && (!before || *before != *fixed);
}

// An IFO is never new while its BUP is still old: a player that finds the
// IFO unreadable falls back on a BUP that must agree with the VOB files.
void checkBupsBeforeIfos(const FsState& state, const FixRun& run, std::vector<std::string>& faults)
{
    for (const auto& [path, pristine] : run.pristine) {
        if (path.size() < 4 || path.compare(path.size() - 4, 4, ".IFO") != 0 || !isNew(state, run, path)) continue;
        const std::string bup = path.substr(0, path.size() - 4) + ".BUP";
        // The BUP is compared with the fixed content alone, so one the fix does not change passes
        // from the start.
        const std::string *now = contentAt(state, bup), *fixed = contentAt(run.after, bup);
        if (!now || !fixed || *now != *fixed)
            faults.push_back("in the crash state: " + path + " is new while " + bup + " is not");
    }
}

void checkSetFiles(const FsState& state, const FixRun& run, std::vector<std::string>& faults)
{
    for (const auto& [path, pristine] : run.pristine) {
        const std::string* now = contentAt(state, path);
        const std::string* before = contentAt(run.before, path);
        const std::string* fixed = contentAt(run.after, path);
        // The old side is the content before the recorded fix, which differs from pristine when an
        // earlier fix had run. A file that mixes old and new blocks matches neither side, and a
        // missing one fails at once.
        if (now && ((before && *now == *before) || (fixed && *now == *fixed))) continue;
        faults.push_back("in the crash state: " + path + " is neither old nor new (" + describe(now) + ")");
    }
    checkBupsBeforeIfos(state, run, faults);
}

std::string sha256Hex(const std::string& bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static const char* hex = "0123456789abcdef";
    std::string text;
    // The high four bits come first and leading zeros stay: the byte 0x0a gives "0a". The commit
    // record's digests are compared as text, so the digits must be lower case.
    for (unsigned char c : digest) text += std::string{hex[c >> 4], hex[c & 15]};
    return text;
}

// The "old SIZE DIGEST" line of each file a whole commit record names.
std::map<std::string, std::string> recordedOldContents(const FsState& state, const FixRun& run)
{
    std::map<std::string, std::string> old;
    const std::string* record = contentAt(state, run.disc + "/.ploverdane-commit");
    // The closing "end" line shows that the record was written to its end. One without it counts
    // as naming nothing, so a recovery file finished on its word is reported.
    if (!record || record->size() < 4 || record->compare(record->size() - 4, 4, "end\n") != 0) return old;
    std::istringstream lines(*record);
    // The file that following "old" lines belong to. "file A.IFO" and then "old 12 ab" give
    // old["A.IFO"] = "12 ab".
    std::string file;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("file ", 0) == 0) file = line.substr(5);
        else if (line.rfind("old ", 0) == 0) old[file] = line.substr(4);
    }
    return old;
}

// A recovery name the second fix finished must be one the state's commit
// record names, with the content the record gives for it.
void checkFinishedLeftovers(const FsState& state, const FsState& finished, const FixRun& run,
                            std::vector<std::string>& faults)
{
    const std::string prefix = run.disc + "/.ploverdane-old.";
    const std::map<std::string, std::string> recorded = recordedOldContents(state, run);
    for (const auto& [path, number] : state.entries) {
        // A recovery name in the crash state that is gone afterwards counts as finished by the
        // second fix; one still there is left to checkFinished.
        if (path.rfind(prefix, 0) != 0 || finished.entries.count(path)) continue;
        const std::string file = path.substr(prefix.size());
        // Read from the crash state, since the finished state no longer has this name.
        const std::string& content = *state.inodes.at(number).content;
        const auto entry = recorded.find(file);
        if (entry == recorded.end() || entry->second != std::to_string(content.size()) + " " + sha256Hex(content))
            faults.push_back("the second fix finished " + path + ", which the commit record does not name as it is");
    }
}

// Removes everything in folder; a file system mounted below it stays
// mounted, emptied.
void emptyFolder(const fs::path& folder)
{
    struct stat here {};
    ::stat(folder.c_str(), &here);
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat there {};
        // A folder on another device than its parent is a mount point, which cannot be removed
        // while mounted, so only its content goes. lstat keeps a symbolic link from being
        // followed: the link itself is removed.
        if (::lstat(entry.path().c_str(), &there) == 0 && S_ISDIR(there.st_mode) && there.st_dev != here.st_dev)
            emptyFolder(entry.path());
        else fs::remove_all(entry.path());
    }
}

// Reduces what check wrote to a key that many states share, so that checkSays counts kinds of
// answers. "The set has 3 faults" with exit status 1 becomes "exit 1: The set has N faults"; the
// status is added after the numbers are replaced and stays readable.
std::string gist(const CliResult& check)
{
    static const std::regex number("[0-9]+");
    std::string line;
    size_t at = 0;
    for (size_t end; (end = check.out.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string text = check.out.substr(at, end - at);
        if (text.rfind("The set", 0) == 0 || text.rfind("A fix would", 0) == 0) {
            line = text;
            break;
        }
    }
    // Only the first line of the error output is used; without a line end, find gives npos and
    // substr takes all of it.
    if (!check.err.empty()) line += (line.empty() ? "" : " / ") + check.err.substr(0, check.err.find('\n'));
    // What kind of thing check names, not which one.
    static const std::regex name("[^ ,()]*\\.ploverdane-[^ ,()]*"), names("NAME(, NAME)+"),
        oldContent("[A-Z_0-9]+\\.(IFO|BUP)'s old content in NAME");
    // This goes first because the next two patterns look for the word NAME it puts in. "A.IFO's
    // old content in .ploverdane-old.A.IFO" becomes "A.IFO's old content in NAME" and then "an old
    // content in NAME"; "NAME, NAME" becomes "NAMES".
    line = std::regex_replace(line, name, "NAME");
    line = std::regex_replace(std::regex_replace(line, oldContent, "an old content in NAME"), names, "NAMES");
    return "exit " + std::to_string(check.exitStatus) + ": " + std::regex_replace(line, number, "N");
}

// After the second fix: exactly the fixed set in the disc's folder, the
// backups beside it, nothing else new.
void checkFinished(const FsState& finished, const FixRun& run, std::vector<std::string>& faults)
{
    const std::string when = "after the second fix";
    checkEarlierFiles(finished, run, when, faults);
    const std::map<std::string, int> backups = checkNewBackups(finished, run, when, faults);
    for (const auto& [path, pristine] : run.pristine) {
        const std::string* now = contentAt(finished, path);
        const std::string* fixed = contentAt(run.after, path);
        // A backup is asked for only if the fixed file differs from the pristine one; a file that
        // was right from the start needs none.
        if (!now || !fixed || *now != *fixed)
            faults.push_back(when + ": " + path + " is not the fixed file (" + describe(now) + ")");
        else if (run.backup() && *fixed != pristine && !backups.count(path))
            faults.push_back(when + ": no backup holds " + path + " as it was");
    }
    std::vector<std::string> newBackups;
    for (const auto& [path, number] : finished.entries)
        if (isBackupFolder(run, path) && !run.before.entries.count(path)) newBackups.push_back(path);
    // The second fix has to go on with the backup folder the cut run made, or replace it; two new
    // ones mean that one was abandoned.
    if (newBackups.size() > 1)
        faults.push_back(when + ": " + newBackups[0] + " and " + newBackups[1] + " are both new backup folders");
    for (const std::string& folder : newBackups) {
        // Entries are sorted by path, so the first one not below "folder/" is the folder's first
        // child if it has any.
        const auto inside = finished.entries.lower_bound(folder + "/");
        if (inside == finished.entries.end() || parentOf(inside->first) != folder)
            faults.push_back(when + ": the backup folder " + folder + " holds nothing");
    }
    for (const auto& [path, number] : finished.entries) {
        // Names directly in the disc's folder are held against the state after the recorded fix,
        // all others against the state before it. Backups pass in both places, but beside the disc
        // only when the run asked for them.
        const bool inDisc = parentOf(path) == run.disc;
        if (inDisc && !run.after.entries.count(path) && backedUpFile(run, path).empty())
            faults.push_back(when + ": " + path + " is left in the disc's folder");
        if (!inDisc && !run.before.entries.count(path) && (!run.backup() || backedUpFile(run, path).empty()) &&
            !(run.backup() && isBackupFolder(run, path)))
            faults.push_back(when + ": " + path + " is new beside the disc's folder");
    }
    // The other direction: names the recorded fix left that the second one did not. Backups are
    // skipped here because their content was judged above.
    for (const auto& [path, number] : run.after.entries)
        if (parentOf(path) == run.disc && !finished.entries.count(path) && backedUpFile(run, path).empty())
            faults.push_back(when + ": " + path + " is missing");
}

} // namespace

bool sameFiles(const FsState& a, const FsState& b, std::string& difference)
{
    // This pass finds names b lacks and entries that differ; the second pass then has only names a
    // lacks to look for. Inode numbers are not compared, as two snapshots may number the same file
    // differently.
    for (const auto& [path, number] : a.entries) {
        const auto other = b.entries.find(path);
        if (other == b.entries.end()) {
            difference = path + " only in the first";
            return false;
        }
        const Inode &x = a.inodes.at(number), &y = b.inodes.at(other->second);
        // Modes count for files only; a folder is compared by its name and kind. difference is
        // written only when the result is false.
        if (x.folder != y.folder || (!x.folder && (*x.content != *y.content || x.mode != y.mode))) {
            difference = path +
                (x.folder != y.folder   ? " is a folder in one only"
                     : x.mode != y.mode ? " has another mode"
                                        : " holds other bytes (" + std::to_string(x.content->size()) + " and " +
                         std::to_string(y.content->size()) + ")");
            return false;
        }
    }
    for (const auto& [path, number] : b.entries)
        if (!a.entries.count(path)) {
            difference = path + " only in the second";
            return false;
        }
    return true;
}

void checkState(const CrashState& state, const FixRun& run, const fs::path& scratch, CheckTally& tally)
{
    ++tally.states;
    std::vector<std::string> faults;
    checkSetFiles(state.state, run, faults);
    checkEarlierFiles(state.state, run, "in the crash state", faults);
    checkNewBackups(state.state, run, "in the crash state", faults);

    // The folder still holds what the last state's second fix left, and materialize needs it
    // empty.
    emptyFolder(scratch);
    materialize(state.state, scratch);
    const std::string disc = (scratch / run.disc).string();
    std::vector<std::string> checkArgs{"check", disc};
    // check has to be asked about the same fix as the one run below, or its exit status could not
    // be held against that fix's changes.
    if (run.pack()) checkArgs.push_back("--pack");
    const CliResult check = runCli(checkArgs);
    ++tally.checkSays[gist(check)];
    // Both 0 and 1 are proper answers here. Any other status, or output without "Checked ", means
    // that check did not get as far as judging the set.
    if ((check.exitStatus != 0 && check.exitStatus != 1) || check.out.find("Checked ") == std::string::npos)
        faults.push_back("check does not say what it finds (exit " + std::to_string(check.exitStatus) +
                         "): " + check.err.substr(0, 200));
    const std::vector<std::string> left = leftoversIn(state.state, run);
    // With leftovers present, check must neither report success nor keep silent about the
    // interruption on its error output.
    if (!left.empty() && (check.exitStatus == 0 || check.err.find("interrupted") == std::string::npos))
        faults.push_back("check does not name what the cut left (" + left.front() + "): exit " +
                         std::to_string(check.exitStatus) + ", " + check.err.substr(0, 200));
    // check 0 means that the same fix changes nothing.
    const FsState checked = check.exitStatus == 0 ? snapshot(scratch) : FsState{};

    std::vector<std::string> args{"fix", disc};
    args.insert(args.end(), run.options.begin(), run.options.end());
    // The full path is needed because the commit record of the cut run names the folder that way.
    if (!run.backupDir.empty()) args.push_back("--backup=" + (scratch / run.backupDir).string());
    const CliResult second = runCli(args);
    if (second.exitStatus != 0)
        faults.push_back("the second fix fails (exit " + std::to_string(second.exitStatus) +
                         "): " + second.err.substr(0, 300));
    else {
        const FsState finished = snapshot(scratch);
        checkFinished(finished, run, faults);
        checkFinishedLeftovers(state.state, finished, run, faults);
        std::string difference;
        // Both snapshots come from the scratch folder, one from before the second fix and one from
        // after it, so a changed file mode is enough for a fault.
        if (check.exitStatus == 0 && !sameFiles(checked, finished, difference))
            faults.push_back("check said the set needs nothing, yet the second fix changed it: " + difference);
    }

    for (const std::string& fault : faults) tally.faults.push_back(fault + "  [" + state.how + "]");
}

} // namespace ploverdane_test::crash
