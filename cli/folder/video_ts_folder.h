// folder/: finding the set: names, the title-set listing, refusals of incomplete sets, the SDK host objects.
// Finds the files of a DVD-Video set in a folder. Names are matched without
// regard to case: sets copied from discs come in upper and in lower case.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/held_folder.h"

namespace ploverdane_cli {

// The files of one domain as found, each by its name in the folder (UTF-8);
// an absent IFO or BUP stays empty, and the library reports it as missing.
// Names, not paths: a folder of 99 title sets holds over a thousand files,
// and most of them are only ever opened by the library.
struct DomainFiles {
    std::optional<std::string> ifo;
    std::optional<std::string> bup;
    std::optional<std::string> menuVob;
    // VTS_nn_1.VOB, VTS_nn_2.VOB, ... counted while the numbers are consecutive.
    std::vector<std::string> titleVobs;
    // The first title VOB file after a gap in the numbers, if there is one:
    // file number titleVobs.size() + 1 is missing.
    std::optional<std::string> titleVobAfterGap;

    bool hasAnyFile() const { return ifo || bup || menuVob || !titleVobs.empty() || titleVobAfterGap; }
};

struct VideoTsFolder {
    // The folder held from the first look on (held_folder.h); dir is its
    // path as shown.
    std::shared_ptr<const HeldFolder> held;
    std::filesystem::path dir;
    DomainFiles vmg;
    // Title set t at index t - 1, up to the highest number found. A number
    // without any file is still offered to the library as a title set, whose
    // missing IFO it then reports: only the user knows that a title set is
    // meant to be absent.
    std::vector<DomainFiles> titleSets;
    // Every name in the folder when it was scanned: a folder of 99 title
    // sets holds over a thousand, listed once for every question about it.
    std::vector<std::string> names;
    // The set's files that are symbolic links (to regular files).
    std::vector<std::string> links;

    std::filesystem::path pathOf(const std::string& name) const { return dir / std::filesystem::u8path(name); }
    // A path to the file that leads through the folder held, whatever dir leads to now.
    std::filesystem::path accessPathOf(const std::string& name) const { return held->accessPathOf(name); }
};

// dir is the VIDEO_TS folder itself or the folder that holds it: the path
// is resolved once, and the VIDEO_TS folder held from then on. Throws
// HostError when there is no such folder or two names differ only in case.
std::shared_ptr<const HeldFolder> locateVideoTsFolder(const std::filesystem::path& dir);

// The set's files in a folder that locateVideoTsFolder found.
VideoTsFolder scanVideoTsFolder(std::shared_ptr<const HeldFolder> videoTs);
// The same for a folder by its path (the run's own private folder).
VideoTsFolder scanVideoTsFolder(const std::filesystem::path& videoTs);

// Every file found, domain by domain, by its path as shown.
std::vector<std::filesystem::path> filesOf(const VideoTsFolder& folder);
// The same by paths that lead through the folder held.
std::vector<std::filesystem::path> accessPathsOf(const VideoTsFolder& folder);

} // namespace ploverdane_cli
