// The libFuzzer target of the image code: every input is a disc image; an
// input that breaks a rule aborts, so libFuzzer keeps it.
#include "fuzz/fuzz_target.h"
#include "fuzz/image_fuzz_entry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ploverdane_fuzz::targetWorkDir("ploverdane-image-fuzz-");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path& workDir = ploverdane_fuzz::targetWorkDir("ploverdane-image-fuzz-");
    ploverdane_fuzz::abortOnViolation("image input",
                                      ploverdane_fuzz::runImageFuzzInput(data, size, workDir / "disc.iso"));
    return 0;
}
