/*
 * Throws the library's errors, giving each exception its own copy of the file name, so the
 * caller's text may vanish while the stack unwinds.
 */
#include "common/mirvalen_exception.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace ploverdane {
namespace Mirvalen {
namespace {

char* copyName(const char* name) noexcept
{
    if (name == nullptr) return nullptr;
    const std::size_t bytes = std::strlen(name) + 1;
    // A plain new could throw out of the noexcept constructors and end the process; here a failure
    // just yields null.
    char* copy = new (std::nothrow) char[bytes];
    if (copy != nullptr) std::memcpy(copy, name, bytes);
    return copy;
}

} // namespace

_mirvalen_exception::_mirvalen_exception(int32_t errorCode, const char* fileName) noexcept
    : code(errorCode), fileName_(copyName(fileName))
{
}

_mirvalen_exception::_mirvalen_exception(const _mirvalen_exception& other) noexcept
    : code(other.code), fileName_(copyName(other.fileName_))
{
}

_mirvalen_exception& _mirvalen_exception::operator=(const _mirvalen_exception& other) noexcept
{
    // Without this test, a failed copy during self-assignment would lose the name.
    if (this == &other) return *this;
    char* copy = copyName(other.fileName_);
    delete[] fileName_;
    fileName_ = copy;
    code = other.code;
    return *this;
}

_mirvalen_exception::~_mirvalen_exception() { delete[] fileName_; }

} // namespace Mirvalen

void raiseError(int32_t code, const char* fileName) { throw Mirvalen::_mirvalen_exception(code, fileName); }

void raiseErrorFormatted(int32_t code, const char* nameFormat, ...)
{
    char name[64];
    std::va_list args;
    va_start(args, nameFormat);
    // A longer name is cut at 63 characters; "VTS_%02d_%d.VOB" with 1 and 2 gives "VTS_01_2.VOB",
    // only 12.
    std::vsnprintf(name, sizeof name, nameFormat, args);
    va_end(args);
    throw Mirvalen::_mirvalen_exception(code, name);
}

} // namespace ploverdane
