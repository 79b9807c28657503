// The libFuzzer target: every input is a file set and its host's answers;
// a run that breaks a rule aborts, so libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "fuzz/fuzz_entry.h"
#include "support/platform.h"

namespace {

std::filesystem::path workDir;

void removeWorkDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(workDir, ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    workDir = ploverdane_test::makeUniqueDir("ploverdane-fuzz-");
    std::atexit(removeWorkDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ploverdane_fuzz::FuzzOutcome outcome = ploverdane_fuzz::runFuzzInput(data, size, workDir);
    if (!outcome.violation.empty()) {
        std::fprintf(stderr, "run with result %d broke a rule: %s\n", static_cast<int>(outcome.result),
                     outcome.violation.c_str());
        std::abort();
    }
    return 0;
}
