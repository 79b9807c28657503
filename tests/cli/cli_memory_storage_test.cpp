// The memory the command gives the library for its copies: each copy a
// stretch of its own, whether it comes from the memory readied beforehand
// or beyond it, holding what the library wrote.
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "run/memory_storage.h"

using namespace ploverdane_cli;

namespace {

struct Copy {
    void* data;
    int32_t size;
};

Copy allocated(MemoryStorage& storage, int32_t size)
{
    void* data = nullptr;
    EXPECT_EQ(storage.AllocBuffer(&data, size), 0);
    EXPECT_NE(data, nullptr);
    return {data, size};
}

} // namespace

TEST(MemoryStorage, CopiesInAndBeyondThePreparedMemoryNeverOverlap)
{
    for (const size_t prepared : {size_t{0}, size_t{100}, size_t{4096}, size_t{1} << 20}) {
        SCOPED_TRACE(prepared);
        MemoryStorage storage;
        std::thread readying([&] { storage.prepare(prepared); });
        readying.join();
        std::vector<Copy> copies;
        for (const int32_t size : {40, 0, 60, 1, 2048, 4000, 18432, 0, 3}) copies.push_back(allocated(storage, size));
        for (size_t i = 0; i < copies.size(); ++i)
            std::memset(copies[i].data, static_cast<int>(i + 1), static_cast<size_t>(copies[i].size));
        for (size_t i = 0; i < copies.size(); ++i) {
            const MemoryStorage::HeldBytes held = storage.held(copies[i].data);
            ASSERT_EQ(held.size, static_cast<size_t>(copies[i].size));
            for (size_t b = 0; b < held.size; ++b) ASSERT_EQ(held.data[b], i + 1) << "copy " << i << " byte " << b;
            for (size_t j = 0; j < i; ++j) EXPECT_NE(copies[i].data, copies[j].data);
        }
        EXPECT_EQ(storage.take(copies[6].data), std::vector<uint8_t>(18432, 7));
        EXPECT_EQ(storage.FreeBuffer(copies[2].data), 0);
        EXPECT_NE(storage.FreeBuffer(copies[2].data), 0);
    }
}
