/*
 * Keeps one file per size: a second request for 2048 bytes returns the first name.
 */
#include "platform/memory_files.h"

namespace ploverdane_cli {

std::string MemoryFiles::addSized(uint64_t size)
{
    const auto known = sized_.find(size);
    if (known != sized_.end()) return known->second;
    return sized_[size] = add(size, {});
}

} // namespace ploverdane_cli
