/*
 * Allocates the buffer that the host fills with a text and afterwards cuts the text out of it.
 */
#include "files/host_text.h"

#include <algorithm>
#include <new>

#include "common/mirvalen_exception.h"
#include "ploverdane.h"

namespace ploverdane {

std::vector<char> hostTextBuffer(int32_t bytes)
{
    try {
        // bytes must not be negative: the cast would turn it into a huge count.
        return std::vector<char>(static_cast<std::size_t>(bytes), '\0');
    } catch (const std::bad_alloc&) {
        raiseError(ERR_OUT_OF_MEMORY);
    }
}

std::string textWithin(const std::vector<char>& buffer)
{
    const auto end = std::find(buffer.begin(), buffer.end(), '\0');
    return std::string(buffer.begin(), end);
}

} // namespace ploverdane
