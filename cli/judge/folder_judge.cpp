/*
 * Judges a folder as the disc that would be made of it: FolderSource lays the files out in
 * sectors, and the player's walk reads them through the model. For the folder as it stands only
 * damage is kept from the walk; for the copies of a fix every finding is.
 */
#include "judge/folder_judge.h"

#include <algorithm>
#include <cctype>

#include "judge/folder_model.h"
#include "judge/player_walk.h"
#include "judge/verdict.h"

namespace ploverdane_cli {
namespace {

std::string upperCase(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name;
}

} // namespace

FolderJudgement judgeFolder(const VideoTsFolder& folder)
{
    FolderSource source(folder);
    const SetModel model = folderModel(source);
    return {damageIn(walkPlayerView(model)), bupDifferences(model.files, source)};
}

std::vector<PlayerFinding> judgeCopies(const VideoTsFolder& folder, const std::map<std::string, SectorBytes>& copies)
{
    // The model looks files up in upper case, while the copies carry the folder's spelling: a copy
    // left under video_ts.ifo would not be found, and the folder's old file would be judged in its
    // place.
    std::map<std::string, SectorBytes> byModelName;
    for (const auto& [name, bytes] : copies) byModelName[upperCase(name)] = bytes;
    FolderSource source(folder, std::move(byModelName));
    return walkPlayerView(folderModel(source));
}

} // namespace ploverdane_cli
