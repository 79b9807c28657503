# The command reports the library's version with major and minor swapped.
# file: cli/base/library_version.cpp
# tests: ^cli\.installed$
s/return std::to_string(version \& 0xFF) + "." + std::to_string(version >> 8);/return std::to_string(version >> 8) + "." + std::to_string(version \& 0xFF);/
