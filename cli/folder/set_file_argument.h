// A file of a set named where its folder belongs: VIDEO_TS.IFO dropped on
// the program, or a path typed one name too far.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ploverdane_cli {

// When dir is a file named as the files of a DVD-Video set are, what to
// tell the user: that it is one, and the command to run on its folder
// instead. It is no disc image, which it would otherwise be taken for.
std::optional<std::string> setFileNamedAsFolder(const std::string& command, const std::filesystem::path& dir);

} // namespace ploverdane_cli
