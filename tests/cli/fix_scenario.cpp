/*
 * Runs the fix command on throwaway copies of a sample set to learn what it leaves behind and
 * which rename, link, unlink and fsync calls its commit makes. A scenario prepares the copy, with
 * older backups beside its files if asked, and gives the folder's state after an undisturbed fix.
 * A traced fix of such a copy gives the commit points, and a point can word the fault that hits
 * its own call in a later run. The other functions search backup folders and folder states for
 * what a run kept or left over.
 */
#include "cli/fix_scenario.h"

#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace ploverdane_test {
namespace {

bool isInfoFile(const std::string& name)
{
    // The size test comes first because compare throws when its start, size - 4, wraps round for a
    // shorter name.
    return name.size() > 4 &&
        (name.compare(name.size() - 4, 4, ".IFO") == 0 || name.compare(name.size() - 4, 4, ".BUP") == 0);
}

bool isSetFileName(const std::string& name) { return isInfoFile(name) && name[0] != '.'; }

std::string fileNamesOf(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const std::string& argument : arguments)
        text += (text.empty() ? "" : " ") + fs::path(argument).filename().string();
    return text;
}

} // namespace

std::string FixScenario::name() const
{
    return sample + (backup ? " --backup" : "") + (olderBackups ? " with older backups" : "");
}

std::vector<std::string> FixScenario::fixArgs(const fs::path& videoTs) const
{
    std::vector<std::string> args{"fix", videoTs.string()};
    if (backup) args.push_back("--backup");
    return args;
}

fs::path FixScenario::copyInto(const fs::path& dir) const
{
    const fs::path videoTs = copySample(sample, dir) / "VIDEO_TS";
    if (!olderBackups) return videoTs;
    for (const auto& entry : fs::directory_iterator(videoTs)) {
        const std::string name = entry.path().filename().string();
        // Files are added to the folder while it is iterated; should the iterator reach a new one,
        // its .bak ending keeps it from being given a backup too.
        if (isInfoFile(name)) std::ofstream(entry.path().string() + ".bak") << "older backup of " << name << '\n';
    }
    return videoTs;
}

FolderState FixScenario::fixedState() const
{
    TempDir dir;
    const fs::path videoTs = copyInto(dir.path());
    const CliResult fix = runCli(fixArgs(videoTs));
    if (fix.exitStatus != 0) throw std::runtime_error("the reference fix failed: " + fix.err);
    return folderState(videoTs);
}

std::string CommitPoint::fault(const std::string& action) const
{
    // The third rename failing with EIO becomes "rename:3:EIO".
    return call + ":" + std::to_string(number) + ":" + action;
}

// Plain text prefix, not path components: the backup folders match although their names go on
// after the prefix.
static bool mentions(const TracedCall& call, const std::string& prefix)
{
    for (const std::string& argument : call.arguments)
        if (argument.rfind(prefix, 0) == 0) return true;
    return false;
}

static bool mentions(const TracedCall& call, const fs::path& folder) { return mentions(call, folder.string()); }

std::vector<CommitPoint> commitPointsOf(const FixScenario& scenario)
{
    TempDir dir, traceDir;
    const fs::path videoTs = scenario.copyInto(dir.path());
    const fs::path trace = traceDir.path() / "trace";
    const CliResult fix = runCli(scenario.fixArgs(videoTs), withFaults("", trace));
    if (fix.exitStatus != 0) throw std::runtime_error("the traced fix failed: " + fix.err);

    std::vector<CommitPoint> points;
    size_t lastSetRename = 0;
    for (const TracedCall& call : readTrace(trace)) {
        if (call.call != "rename" && call.call != "link" && call.call != "unlink" && call.call != "fsync") continue;
        // The commit's steps are those in the set's folder; the private
        // report in $TMPDIR is not one of them.
        if (!mentions(call, videoTs) && !mentions(call, videoTs.parent_path().string() + ".ploverdane-backup-"))
            continue;
        // The last argument of a rename is its target, so moving a set file away to another name
        // does not count.
        const bool inPlace =
            call.call == "rename" && isSetFileName(fs::path(call.arguments.back()).filename().string());
        // The number is the trace's own, which also counts the calls skipped above, so a fault
        // planned with it hits the same call.
        points.push_back({call.call, call.number, fileNamesOf(call.arguments), inPlace});
        // One past the rename's index: for a last rename at 4 this is 5, the call right after it,
        // and marking starts at 6.
        if (inPlace) lastSetRename = points.size();
    }
    // The folder sync right after the last copy was put in place.
    for (size_t i = lastSetRename + 1; i < points.size(); ++i) points[i].setWhole = true;
    return points;
}

std::map<std::string, FolderState> backupFoldersBeside(const fs::path& videoTs)
{
    const fs::path disc = videoTs.parent_path();
    const std::string prefix = disc.filename().string() + ".ploverdane-backup-";
    std::map<std::string, FolderState> backups;
    const std::string partial = ".ploverdane-partial"; // being made: never a backup
    for (const auto& entry : fs::directory_iterator(disc.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 &&
            (name.size() < partial.size() || name.compare(name.size() - partial.size(), partial.size(), partial) != 0))
            backups[name] = folderState(entry.path());
    }
    return backups;
}

bool backedUp(const std::map<std::string, FolderState>& backups, const std::string& file, const std::string& state)
{
    // Name and state must match within one folder; count comes first because at throws for a
    // missing file.
    for (const auto& [name, folder] : backups)
        if (folder.count(file) && folder.at(file) == state) return true;
    return false;
}

std::vector<std::string> hiddenNamesIn(const FolderState& state)
{
    std::vector<std::string> names;
    for (const auto& entry : state)
        if (entry.first.rfind(".ploverdane-", 0) == 0) names.push_back(entry.first);
    return names;
}

} // namespace ploverdane_test
