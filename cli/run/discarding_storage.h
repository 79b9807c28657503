// Room for copies that nobody reads: an image's check -q without --json or
// --log, whose exit status the player's view alone decides, needs only
// whether the library ran. Every buffer is the same memory,
// so a set whose every IFO and BUP is stale costs no memory per file; the
// library only ever writes into its copies.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ploverdane.h"

namespace ploverdane_cli {

class DiscardingStorage final : public WorkStorage {
public:
    int32_t MakeTempFileName(char* buffer, int32_t bufferSize, int32_t fileSize) override;
    int32_t AllocBuffer(void** buffer, int32_t size) override;
    int32_t FreeBuffer(void* buffer) override;

private:
    // A larger request gets a larger block; the smaller ones stay, as the
    // library may still write into a copy it was given before.
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    size_t largest_ = 0;
};

} // namespace ploverdane_cli
