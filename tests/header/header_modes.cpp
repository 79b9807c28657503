// The SDK header as a C++ host includes it: compiled as C++98 and C++17
// with every warning an error (tests/header.cmake), a host class included.
#include <ploverdane.h>

#if defined(PLOVERDANE_NO_STDINT_H) && defined(INT32_MAX)
#error "PLOVERDANE_NO_STDINT_H was set, yet <stdint.h> was included"
#endif

#if defined(PLOVERDANE_TEST_FALSE_CHECK)
PLOVERDANE_CHECK(false_condition, sizeof(LastErrorInfo) == 275);
#endif

namespace {

class NamedFile : public FileSource {
public:
    explicit NamedFile(const char* name) : name_(name) {}
    int32_t GetName(char* buffer, int32_t bufferSize)
    {
        int32_t size = 0;
        while (name_[size] != '\0') ++size;
        ++size;
        if (buffer == 0) return size;
        if (bufferSize < size) return ERR_INTERNAL;
        for (int32_t i = 0; i < size; ++i) buffer[i] = name_[i];
        return size;
    }
    void NotifyResult(uint32_t) {}
    int32_t ReplaceWithFile(const char*) { return 0; }
    int32_t ReplaceWithBuffer(void*) { return 0; }

private:
    const char* name_;
};

} // namespace

int32_t nameSize();

int32_t nameSize()
{
    NamedFile file("VIDEO_TS.IFO");
    FileSource& source = file;
    return source.GetName(0, 0) + PloverdaneErrorCodeFromErrno(ENOENT);
}
