// The libFuzzer target of the image code: every input is a disc image; an
// input that breaks a rule aborts, so libFuzzer keeps it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "fuzz/image_fuzz_entry.h"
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
    workDir = ploverdane_test::makeUniqueDir("ploverdane-image-fuzz-");
    std::atexit(removeWorkDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string violation = ploverdane_fuzz::runImageFuzzInput(data, size, workDir / "disc.iso");
    if (!violation.empty()) {
        std::fprintf(stderr, "image input broke a rule: %s\n", violation.c_str());
        std::abort();
    }
    return 0;
}
