// The two ways a run keeps its patched copies, as a test parameter, so that
// a failure names the mode it failed in.
#pragma once

#include <ostream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "support/test_host.h"

namespace ploverdane_test {

enum class StorageMode {
    TemporaryFiles, // MakeTempFileName / ReplaceWithFile
    MemoryBuffers,  // FILESET_IN_MEMORY: AllocBuffer / ReplaceWithBuffer
};

inline bool isInMemory(StorageMode mode) { return mode == StorageMode::MemoryBuffers; }

inline std::string storageModeName(StorageMode mode) { return isInMemory(mode) ? "MemoryBuffers" : "TemporaryFiles"; }

inline void PrintTo(StorageMode mode, std::ostream* out) { *out << storageModeName(mode); }

inline HostOptions optionsFor(StorageMode mode)
{
    HostOptions options;
    options.inMemory = isInMemory(mode);
    return options;
}

inline auto eachStorageMode() { return ::testing::Values(StorageMode::TemporaryFiles, StorageMode::MemoryBuffers); }

// A test run once in each mode.
class InEachStorageMode : public ::testing::TestWithParam<StorageMode> {
protected:
    StorageMode mode() const { return GetParam(); }
    bool inMemory() const { return isInMemory(GetParam()); }
    HostOptions options() const { return optionsFor(GetParam()); }
};

// Test names: the mode alone, or a row's name and the mode.
inline std::string modeOnly(const ::testing::TestParamInfo<StorageMode>& info) { return storageModeName(info.param); }

template <class Row>
std::string rowAndMode(const ::testing::TestParamInfo<std::tuple<Row, StorageMode>>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + storageModeName(std::get<1>(info.param));
}

} // namespace ploverdane_test
