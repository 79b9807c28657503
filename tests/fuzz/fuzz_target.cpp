/*
 * Keeps one work folder for the whole process, made on first use, and aborts the process when a
 * rule is broken.
 */
#include "fuzz/fuzz_target.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "support/platform.h"

namespace ploverdane_fuzz {
namespace {

std::filesystem::path workDir;

void removeWorkDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(workDir, ignored);
}

} // namespace

const std::filesystem::path& targetWorkDir(const char* prefix)
{
    if (workDir.empty()) {
        workDir = ploverdane_test::makeUniqueDir(prefix);
        // Registered once, with the folder in place. std::abort skips exit handlers, so a broken
        // rule leaves the folder behind.
        std::atexit(removeWorkDir);
    }
    return workDir;
}

void abortOnViolation(const std::string& what, const std::string& violation)
{
    if (violation.empty()) return;
    std::fprintf(stderr, "%s broke a rule: %s\n", what.c_str(), violation.c_str());
    std::abort();
}

} // namespace ploverdane_fuzz
