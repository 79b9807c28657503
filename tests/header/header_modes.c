/* The SDK header as a C host includes it: compiled as C89 and C99 with
 * every warning an error (tests/header.cmake). */
#include <ploverdane.h>

#if defined(PLOVERDANE_NO_STDINT_H) && defined(INT32_MAX)
#error "PLOVERDANE_NO_STDINT_H was set, yet <stdint.h> was included"
#endif

#if defined(PLOVERDANE_TEST_FALSE_CHECK)
PLOVERDANE_CHECK(false_condition, sizeof(LastErrorInfo) == 275);
#endif

int describeLastError(char* name, size_t size);

int describeLastError(char* name, size_t size)
{
    LastErrorInfo info;
    const char* text;
    size_t i;
    if (MirvalenGetLastErrorInfo(&info) != 0) return PloverdaneErrorCodeFromErrno(EIO);
    text = PloverdaneErrorName(info.errorCode);
    for (i = 0; i + 1 < size && text[i] != '\0'; ++i) name[i] = text[i];
    if (size > 0) name[i] = '\0';
    return PloverdaneErrorMeaning(info.errorCode)[0] != '\0' ? (int)(info.flags & FILENAME_VALID) : -1;
}
