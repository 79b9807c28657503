// Tools for the white-box tests of the structure files: a bench of one test
// host and run context, failures caught as values, and C runtime faults
// injected through the library's seam.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/mirvalen_exception.h"
#include "files/c_runtime.h"
#include "files/disc_file.h"
#include "files/patch_context.h"
#include "support/byte_access.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace ploverdane_test {

// A failure as the run frame would record it; code 0 when nothing raised.
struct Failure {
    int32_t code = 0;
    std::optional<std::string> name; // none: no name attached

    bool operator==(const Failure& other) const { return code == other.code && name == other.name; }
};

inline void PrintTo(const Failure& failure, std::ostream* out)
{
    *out << "{" << failure.code << ", " << (failure.name ? "\"" + *failure.name + "\"" : std::string("no name")) << "}";
}

inline Failure failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ploverdane::Mirvalen::_mirvalen_exception& e) {
        return {e.code, e.fileName() ? std::optional<std::string>(e.fileName()) : std::nullopt};
    }
    return {};
}

// Bytes that differ from their neighbours, so a value read from the wrong
// place or a copy shifted by a byte shows.
inline Bytes patterned(size_t count)
{
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + 7);
    return bytes;
}

// The C runtime operations a test can make fail.
enum class CrtOp {
    Open,
    Seek,
    Size,
    ReadAt,
    Write,
    Flush
};

// While it lives, the nth call (counted from its creation) of one C runtime
// operation fails, and so do the times - 1 calls of it that follow; each
// leaves errorNumber in errno. Several may live at once, each counting for
// itself. Every other call goes to the real runtime.
class CRuntimeFault {
public:
    CRuntimeFault(CrtOp op, int nth, int errorNumber, int times = 1) : fault_{op, nth, errorNumber, times, 0}
    {
        active().push_back(&fault_);
        ploverdane::cRuntime = {
            open, seek, sizeOf, readAt, write, flush, ploverdane::realCRuntime.close, ploverdane::realCRuntime.remove};
    }
    ~CRuntimeFault()
    {
        auto& faults = active();
        faults.erase(std::find(faults.begin(), faults.end(), &fault_));
        if (faults.empty()) ploverdane::cRuntime = ploverdane::realCRuntime;
    }
    CRuntimeFault(const CRuntimeFault&) = delete;
    CRuntimeFault& operator=(const CRuntimeFault&) = delete;

private:
    struct Fault {
        CrtOp op;
        int nth;
        int errorNumber;
        int times;
        int seen;
    };
    Fault fault_;

    static std::vector<Fault*>& active()
    {
        static std::vector<Fault*> faults;
        return faults;
    }
    static bool strikes(CrtOp op)
    {
        bool fails = false;
        for (Fault* f : active()) {
            if (f->op != op) continue;
            ++f->seen;
            if (f->seen < f->nth || f->seen >= f->nth + f->times) continue;
            errno = f->errorNumber;
            fails = true;
        }
        return fails;
    }
    static std::FILE* open(const char* name, const char* mode)
    {
        return strikes(CrtOp::Open) ? nullptr : ploverdane::realCRuntime.open(name, mode);
    }
    static int seek(std::FILE* stream, int64_t offset, int whence)
    {
        return strikes(CrtOp::Seek) ? -1 : ploverdane::realCRuntime.seek(stream, offset, whence);
    }
    static int64_t sizeOf(std::FILE* stream)
    {
        return strikes(CrtOp::Size) ? -1 : ploverdane::realCRuntime.size(stream);
    }
    static std::size_t readAt(std::FILE* stream, void* data, std::size_t length, int64_t offset)
    {
        return strikes(CrtOp::ReadAt) ? 0 : ploverdane::realCRuntime.readAt(stream, data, length, offset);
    }
    static std::size_t write(const void* data, std::size_t size, std::size_t count, std::FILE* stream)
    {
        return strikes(CrtOp::Write) ? 0 : ploverdane::realCRuntime.write(data, size, count, stream);
    }
    static int flush(std::FILE* stream) { return strikes(CrtOp::Flush) ? EOF : ploverdane::realCRuntime.flush(stream); }
};

inline HostOptions hostOptions(bool inMemory)
{
    HostOptions options;
    options.inMemory = inMemory;
    return options;
}

// One test host and one run context over an empty folder; the files a test
// needs are made with file(). Every temporary copy gets the name tempName.
struct Bench {
    explicit Bench(bool inMemory = false)
        : host(dir.path(), hostOptions(inMemory)), context(host.fileSet(), host.storage())
    {
        host.tempNameOverride = (host.tempDir() / "copy.tmp").string();
    }

    // A file in a sub-folder, so that its full and base names differ.
    TestFile& file(const std::string& baseName, const Bytes& content)
    {
        const std::filesystem::path path = dir.path() / "disc" / baseName;
        std::filesystem::create_directories(path.parent_path());
        writeFileBytes(path, content);
        return *host.makeFile(baseName, path);
    }
    // The same, sparse: only its size counts.
    TestFile& sparseFile(const std::string& baseName, uint64_t bytes)
    {
        TestFile& made = file(baseName, {});
        resizeFile(made.path(), bytes);
        return made;
    }
    std::unique_ptr<ploverdane::DiscFile>
    handle(TestFile& source, ploverdane::SectorCache::Reach reach = ploverdane::SectorCache::Reach::WHOLE_FILE)
    {
        return std::make_unique<ploverdane::DiscFile>(context, &source, reach);
    }
    const std::string& tempName() const { return host.tempNameOverride; }

    TempDir dir; // first: the host scans it
    TestHost host;
    ploverdane::PatchContext context;
};

} // namespace ploverdane_test
