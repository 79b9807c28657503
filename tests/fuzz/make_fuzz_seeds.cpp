// Writes the fuzz target's seed corpus into the folder given.
#include <cstdio>
#include <filesystem>

#include "fuzz/fuzz_seeds.h"
#include "support/byte_access.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    // An existing folder is no error and missing parents are made too; nothing empties the folder,
    // so files already there under names no seed has stay.
    std::filesystem::create_directories(dir);
    for (const ploverdane_fuzz::FuzzSeed& seed : ploverdane_fuzz::fuzzSeeds())
        ploverdane_test::writeFileBytes(dir / seed.name, seed.input);
    return 0;
}
