// The library's one exception type: a negative code and, where a file is
// concerned, an owned copy of its name. Raised by value, caught by reference
// only in the run frame.
#pragma once

#include <cstdint>

namespace ploverdane {
// Nested, because the SDK's export Mirvalen() owns the global name.
namespace Mirvalen {

class _mirvalen_exception {
public:
    explicit _mirvalen_exception(int32_t code, const char* fileName = nullptr) noexcept;
    _mirvalen_exception(const _mirvalen_exception& other) noexcept;
    _mirvalen_exception& operator=(const _mirvalen_exception& other) noexcept;
    ~_mirvalen_exception();

    int32_t code;
    // The name, or null. A name that could not be copied for lack of memory
    // is null too: the exception itself never fails.
    const char* fileName() const noexcept { return fileName_; }

private:
    char* fileName_ = nullptr;
};

} // namespace Mirvalen

[[noreturn]] void raiseError(int32_t code, const char* fileName = nullptr);
// The name is formatted by the library itself, e.g. "VTS_%02d_%d.VOB".
[[noreturn]] void raiseErrorFormatted(int32_t code, const char* nameFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

} // namespace ploverdane
