// What both libFuzzer targets share: a work folder of their own, removed
// when the process exits, and the end of an input that broke a rule.
#pragma once

#include <filesystem>
#include <string>

namespace ploverdane_fuzz {

// Made under prefix at the first call (from LLVMFuzzerInitialize).
const std::filesystem::path& targetWorkDir(const char* prefix);

// A rule broken: what and why on stderr, then abort, so libFuzzer keeps
// the input. Nothing when violation is empty.
void abortOnViolation(const std::string& what, const std::string& violation);

} // namespace ploverdane_fuzz
