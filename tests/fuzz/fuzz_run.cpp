// The libFuzzer target: every input is a file set and its host's answers;
// a run that breaks a rule aborts, so libFuzzer keeps the input.
#include <string>

#include "fuzz/fuzz_entry.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ploverdane_fuzz::targetWorkDir("ploverdane-fuzz-");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ploverdane_fuzz::FuzzOutcome outcome =
        ploverdane_fuzz::runFuzzInput(data, size, ploverdane_fuzz::targetWorkDir("ploverdane-fuzz-"));
    ploverdane_fuzz::abortOnViolation("run with result " + std::to_string(outcome.result), outcome.violation);
    return 0;
}
