// The files of a VIDEO_TS folder as a BuiltSet, for sets the builder did not
// make (the shipped real sets): VMG files, title sets 1 to the highest IFO
// found, menu VOBs where they exist, title VOBs while consecutive.
#pragma once

#include <filesystem>

#include "support/set_builder.h"

namespace ploverdane_test {

BuiltSet setInFolder(const std::filesystem::path& dir);

// A private copy of a folder's files, for tests that change a set.
void copyFolder(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace ploverdane_test
