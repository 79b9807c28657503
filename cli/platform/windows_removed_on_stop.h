// Folders of the run's own files that the stop handler empties and removes:
// only Windows keeps such a folder (its C runtime opens no file without one).
#pragma once

#include <filesystem>

namespace ploverdane_cli {

// Registers a folder of the run's own files: the handler removes every
// file in it, then the folder. One registration for any number of files.
void removeFolderOnStop(const std::filesystem::path& folder);
void forgetFolderOnStop(const std::filesystem::path& folder);

} // namespace ploverdane_cli
