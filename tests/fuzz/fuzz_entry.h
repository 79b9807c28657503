// One fuzz input, end to end: the set it describes is written to a folder
// (the library opens files by name), Mirvalen runs on it through the test
// host, and what the run left behind is checked. Shared by the libFuzzer
// target and the test that replays the seeds and the kept regressions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace ploverdane_fuzz {

struct FuzzOutcome {
    int32_t result = 0;
    std::string violation; // empty when the run kept every rule
};

// workDir is the input's own folder; its content is replaced.
FuzzOutcome runFuzzInput(const uint8_t* data, std::size_t size, const std::filesystem::path& workDir);

} // namespace ploverdane_fuzz
