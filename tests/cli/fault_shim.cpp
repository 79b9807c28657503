// An LD_PRELOAD interposer for the command-line tests. It stands between
// the program and the C library and makes one chosen call fail, or signals
// the process right after it, so that the tests reach every point of a run
// with the very binary that is shipped, which carries no hook of its own.
//
//   PLOVERDANE_FAULTS=CALL:K:ACTION[,CALL:K:ACTION...]
//     CALL    rename (also renameat), link (also linkat), unlink (also
//             remove, unlinkat), fsync (also fdatasync), fwrite (also
//             fputs), write, flock
//     K       the number of the call of that kind, from 1; "K+" for that
//             call and every later one
//     ACTION  an errno name (EIO, EROFS, ENOSPC, EPERM, EXDEV, ENOLCK,
//             EACCES): the call does nothing and fails with it;
//             a signal name (SIGKILL, SIGSTOP, SIGINT, SIGTERM, SIGHUP,
//             SIGPIPE): the call is made, then the signal is raised
//   PLOVERDANE_FAULTS_TRACE=FILE
//     appends "CALL K ARGUMENTS" for every call of those kinds (write only
//     for files other than stdout and stderr) to FILE, paths as given or,
//     for a descriptor, as /proc/self/fd shows it (a name relative to a
//     folder's descriptor after that folder's path and "/"), in the order
//     of K. A process that may write no file (RLIMIT_FSIZE 0) traces
//     nothing.
//
// The program syncs and reads files on several threads at once: a call is
// numbered and traced under one lock, so that no number is lost or given
// twice and a run reaches the K-th call whatever the threads' order. Among
// calls made side by side, K names the step (the K-th sync of the group),
// not which file's call came K-th.
//   PLOVERDANE_FAULTS_NO_TMPFILE=1
//     open with O_TMPFILE fails with EOPNOTSUPP, as on a file system that
//     cannot make a file without a name.
//   PLOVERDANE_FAULTS_GROW_REPORT=BYTES
//     the file PLOVERDANE_LOG names is extended (sparse) to BYTES as the
//     library closes it, as a report far larger than any run writes.
//   PLOVERDANE_STATX_NO_ATTRIBUTES=1
//     statx answers as on a file system that reports no attribute flags
//     (immutable, append-only), so that the program asks another way.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum Call {
    RENAME,
    LINK,
    UNLINK,
    FSYNC,
    FWRITE,
    WRITE,
    FLOCK,
    CALL_KINDS
};
const char* const CALL_NAMES[CALL_KINDS] = {"rename", "link", "unlink", "fsync", "fwrite", "write", "flock"};

struct Fault {
    Call call;
    long at;
    bool andLater;
    int error;  // or 0
    int signal; // or 0
};

struct Named {
    const char* name;
    int value;
};

const Named ERRORS[] = {{"EIO", EIO},     {"EROFS", EROFS},   {"ENOSPC", ENOSPC}, {"EPERM", EPERM},
                        {"EXDEV", EXDEV}, {"ENOLCK", ENOLCK}, {"EACCES", EACCES}};
const Named SIGNALS[] = {{"SIGKILL", SIGKILL}, {"SIGSTOP", SIGSTOP}, {"SIGINT", SIGINT},
                         {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP},   {"SIGPIPE", SIGPIPE}};

// Guards counts and the trace. A plain mutex needs no constructor: it is
// usable before this library's objects are constructed.
std::mutex counting;
long counts[CALL_KINDS] = {};

using WriteFunction = ssize_t (*)(int, const void*, size_t);

template <typename Function>
Function real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int valueOf(const Named* table, size_t size, const std::string& name)
{
    for (size_t i = 0; i < size; ++i)
        if (name == table[i].name) return table[i].value;
    return 0;
}

void parseFault(const std::string& text, std::vector<Fault>& faults)
{
    const size_t first = text.find(':'), second = text.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) return;
    const std::string call = text.substr(0, first), at = text.substr(first + 1, second - first - 1),
                      action = text.substr(second + 1);
    for (int kind = 0; kind < CALL_KINDS; ++kind) {
        if (call != CALL_NAMES[kind]) continue;
        faults.push_back({static_cast<Call>(kind), std::atol(at.c_str()), !at.empty() && at.back() == '+',
                          valueOf(ERRORS, sizeof ERRORS / sizeof *ERRORS, action),
                          valueOf(SIGNALS, sizeof SIGNALS / sizeof *SIGNALS, action)});
    }
}

// Read at the first call, not at load time: the C++ objects of this
// library may not be constructed yet when the program's first calls come.
const std::vector<Fault>& faults()
{
    static const std::vector<Fault> configured = [] {
        std::vector<Fault> faults;
        const char* list = std::getenv("PLOVERDANE_FAULTS");
        const std::string text = list ? list : "";
        for (size_t start = 0; start < text.size();) {
            const size_t end = std::min(text.find(',', start), text.size());
            parseFault(text.substr(start, end - start), faults);
            start = end + 1;
        }
        return faults;
    }();
    return configured;
}

// A process that may write no file (the image's reader, started again by
// the program with a file size limit of 0) traces nothing: its write to
// the trace would end it with SIGXFSZ, and its calls are not the run's.
bool mayWriteFiles()
{
    rlimit limit{};
    return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur != 0;
}

int traceFd()
{
    static const int fd = [] {
        const char* trace = std::getenv("PLOVERDANE_FAULTS_TRACE");
        return trace && mayWriteFiles() ? ::open(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }();
    return fd;
}

std::string pathOfDescriptor(int fd)
{
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t size = ::readlink(link, target, sizeof target - 1);
    return size > 0 ? std::string(target, static_cast<size_t>(size)) : std::string("?");
}

void trace(Call call, long number, const std::string& arguments)
{
    if (traceFd() < 0) return;
    const std::string line = std::string(CALL_NAMES[call]) + " " + std::to_string(number) + " " + arguments + "\n";
    static const WriteFunction realWrite = real<WriteFunction>("write");
    if (realWrite(traceFd(), line.data(), line.size()) < 0) {
        // A test that asked for a trace finds it short.
    }
}

// Counts the call; the fault planned for it, if any.
const Fault* arrive(Call call, const std::string& arguments)
{
    long number = 0;
    {
        const std::lock_guard<std::mutex> lock(counting);
        number = ++counts[call];
        trace(call, number, arguments);
    }
    for (const Fault& fault : faults())
        if (fault.call == call && (number == fault.at || (fault.andLater && number > fault.at))) return &fault;
    return nullptr;
}

// Runs the real call unless the fault makes it fail; signals after it.
template <typename Result, typename Body>
Result interpose(Call call, const std::string& arguments, Result failed, Body body)
{
    const Fault* fault = arrive(call, arguments);
    if (fault != nullptr && fault->error != 0) {
        errno = fault->error;
        return failed;
    }
    const Result result = body();
    if (fault != nullptr && fault->signal != 0) {
        const int error = errno;
        ::raise(fault->signal);
        errno = error;
    }
    return result;
}

int openWithoutTmpfile(const char* name, const char* path, int flags, va_list arguments)
{
    static const bool noTmpfile = std::getenv("PLOVERDANE_FAULTS_NO_TMPFILE") != nullptr;
    using OpenFunction = int (*)(const char*, int, ...);
    const auto next = real<OpenFunction>(name);
    const bool withMode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    const mode_t mode = withMode ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
    if (noTmpfile && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return next(path, flags, mode);
}

// A name relative to a folder descriptor, as a path.
std::string pathAt(int folder, const char* name)
{
    if (name[0] == '/' || folder == AT_FDCWD) return name;
    return pathOfDescriptor(folder) + "/" + name;
}

} // namespace

extern "C" {

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    static const auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
    return interpose(RENAME, pathAt(fromFolder, from) + " " + pathAt(toFolder, to), -1,
                     [&] { return next(fromFolder, from, toFolder, to); });
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    static const auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    return interpose(LINK, pathAt(fromFolder, from) + " " + pathAt(toFolder, to), -1,
                     [&] { return next(fromFolder, from, toFolder, to, flags); });
}

int unlinkat(int folder, const char* path, int flags)
{
    static const auto next = real<int (*)(int, const char*, int)>("unlinkat");
    return interpose(UNLINK, pathAt(folder, path), -1, [&] { return next(folder, path, flags); });
}

int rename(const char* from, const char* to)
{
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    return interpose(RENAME, std::string(from) + " " + to, -1, [&] { return next(from, to); });
}

int link(const char* from, const char* to)
{
    static const auto next = real<int (*)(const char*, const char*)>("link");
    return interpose(LINK, std::string(from) + " " + to, -1, [&] { return next(from, to); });
}

int unlink(const char* path)
{
    static const auto next = real<int (*)(const char*)>("unlink");
    return interpose(UNLINK, path, -1, [&] { return next(path); });
}

int remove(const char* path)
{
    static const auto next = real<int (*)(const char*)>("remove");
    return interpose(UNLINK, path, -1, [&] { return next(path); });
}

int fsync(int fd)
{
    static const auto next = real<int (*)(int)>("fsync");
    return interpose(FSYNC, pathOfDescriptor(fd), -1, [&] { return next(fd); });
}

int fdatasync(int fd)
{
    static const auto next = real<int (*)(int)>("fdatasync");
    return interpose(FSYNC, pathOfDescriptor(fd), -1, [&] { return next(fd); });
}

int flock(int fd, int operation)
{
    static const auto next = real<int (*)(int, int)>("flock");
    return interpose(FLOCK, pathOfDescriptor(fd) + " " + std::to_string(operation), -1,
                     [&] { return next(fd, operation); });
}

// The library writes its report with fputs: counted as fwrite, a call of C
// stdio into a file.
int fputs(const char* text, FILE* stream)
{
    static const auto next = real<int (*)(const char*, FILE*)>("fputs");
    const int fd = fileno(stream);
    if (fd == STDOUT_FILENO || fd == STDERR_FILENO) return next(text, stream);
    return interpose(FWRITE, pathOfDescriptor(fd), EOF, [&] { return next(text, stream); });
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream)
{
    static const auto next = real<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
    const int fd = fileno(stream);
    if (fd == STDOUT_FILENO || fd == STDERR_FILENO) return next(data, size, count, stream);
    return interpose(FWRITE, pathOfDescriptor(fd), size_t{0}, [&] { return next(data, size, count, stream); });
}

ssize_t write(int fd, const void* data, size_t size)
{
    static const WriteFunction next = real<WriteFunction>("write");
    if (fd == STDOUT_FILENO || fd == STDERR_FILENO || fd == traceFd()) return next(fd, data, size);
    return interpose(WRITE, pathOfDescriptor(fd), ssize_t{-1}, [&] { return next(fd, data, size); });
}

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openWithoutTmpfile("open", path, flags, arguments);
    va_end(arguments);
    return fd;
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openWithoutTmpfile("open64", path, flags, arguments);
    va_end(arguments);
    return fd;
}

int fclose(FILE* stream)
{
    static const auto next = real<int (*)(FILE*)>("fclose");
    const char* grow = std::getenv("PLOVERDANE_FAULTS_GROW_REPORT");
    const char* report = std::getenv("PLOVERDANE_LOG");
    struct stat named {
    }, closing{};
    if (grow != nullptr && report != nullptr && ::stat(report, &named) == 0 && std::fflush(stream) == 0 &&
        ::fstat(fileno(stream), &closing) == 0 && closing.st_dev == named.st_dev && closing.st_ino == named.st_ino) {
        if (::ftruncate(fileno(stream), static_cast<off_t>(std::atoll(grow))) != 0) {
            // The test finds the report short and says so.
        }
    }
    return next(stream);
}

int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* info)
{
    static const auto next = real<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
    static const bool noAttributes = std::getenv("PLOVERDANE_STATX_NO_ATTRIBUTES") != nullptr;
    const int result = next(dirfd, path, flags, mask, info);
    if (result == 0 && noAttributes) {
        info->stx_attributes_mask = 0;
        info->stx_attributes = 0;
    }
    return result;
}

} // extern "C"
