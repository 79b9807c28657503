// batch/: several discs in one run: finding them, a run of the program for each, side by side, one report in order.
// The discs a batch judges: the paths as given or, with --recursive, every
// disc found below them, each once however it was reached.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ploverdane_cli {

struct FoundDisc {
    std::filesystem::path path; // as given, or as the walk found it
    bool image = false;         // a disc image or a disc, not a folder
    bool named = true;          // given on the command line, not found by a walk
    std::string error;          // why it cannot be judged (a folder the walk cannot read), else empty
};

// recursive: a folder given is walked for VIDEO_TS folders, folders that
// hold VIDEO_TS.IFO and files named .iso or .img, in path order; symbolic
// links to folders are not followed, nor the program's own backup folders
// and recovery names. Anything else given is taken as it is.
std::vector<FoundDisc> findDiscs(const std::vector<std::filesystem::path>& paths, bool recursive);

} // namespace ploverdane_cli
