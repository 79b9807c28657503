/*
 * Runs the image's reader in a second process of this same program and collects its text through a
 * pipe, so that a crash, a hang or an endless answer there becomes a ReaderEnd value here. The
 * StartedReader constructor makes the pipe and the job, starts the child suspended, puts it into
 * the job and only then lets it run; answer() polls pipe, process and deadline in turn.
 * answerForParent is the child's side: it does the work and writes the result to standard output,
 * which is that pipe. Destroying the StartedReader ends a child that was not seen to end.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <windows.h>

#include "base/host_error.h"
#include "platform/reader_child.h"
#include "platform/windows_text.h"

namespace ploverdane_cli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD PAUSE_MILLISECONDS = 2;
constexpr UINT KILLED_STATUS = 0xDEAD;

class Handle {
public:
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, CreateJobObjectW as null; both become
    // null here, so one test serves.
    explicit Handle(HANDLE handle = nullptr) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~Handle()
    {
        if (handle_ != nullptr) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return handle_; }
    // For calls that fill in a handle, and for swaps: what is held is overwritten, not closed.
    HANDLE* out() { return &handle_; }
    void reset()
    {
        if (handle_ != nullptr) CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_;
};

HostError cannotStart(const std::string& what)
{
    return HostError("cannot start the image's reader: " + what + ": " + lastWindowsErrorText());
}

std::wstring programPath()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        // A buffer too small gets a truncated path and its own size as the result, so only a
        // smaller result is whole: 260 characters are tried first, then 520, then 1040.
        const DWORD got = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (got == 0) throw cannotStart("GetModuleFileName");
        if (got < path.size()) return std::wstring(path.data(), got);
        path.resize(path.size() * 2);
    }
}

// The job the child runs in: bounded memory, one process, killed when the
// last handle to the job closes (when the command ends, however it ends).
void bound(const Handle& job, uint64_t memoryBytes)
{
    if (job.get() == nullptr) throw cannotStart("CreateJobObject");
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_ACTIVE_PROCESS |
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    // With a limit of one, the child cannot start a process of its own inside the job.
    limits.BasicLimitInformation.ActiveProcessLimit = 1;
    limits.ProcessMemoryLimit = static_cast<SIZE_T>(memoryBytes);
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
        throw cannotStart("SetInformationJobObject");
}

// The child, ended by its job on every way out that has not seen it end.
class Child {
public:
    Child(Handle& job, PROCESS_INFORMATION started) : job_(job), process_(started.hProcess), thread_(started.hThread) {}
    ~Child()
    {
        if (ended_) return;
        TerminateJobObject(job_.get(), KILLED_STATUS);
        // Termination is only begun above; the wait keeps the handles until the process is really
        // gone.
        WaitForSingleObject(process_.get(), INFINITE);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    HANDLE process() const { return process_.get(); }
    HANDLE thread() const { return thread_.get(); }
    bool hasEnded(DWORD waitMilliseconds)
    {
        ended_ = ended_ || WaitForSingleObject(process_.get(), waitMilliseconds) == WAIT_OBJECT_0;
        return ended_;
    }

private:
    Handle& job_;
    Handle process_;
    Handle thread_;
    bool ended_ = false;
};

// What the pipe holds now; false once it is closed and empty.
bool readAvailable(HANDLE pipe, std::string& text, size_t limit, bool& tooLong)
{
    DWORD available = 0;
    // Peeking does not block, where ReadFile on an empty pipe could wait past the deadline; it
    // fails once the write end is closed everywhere and the pipe is drained.
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
    while (available > 0) {
        char buffer[16384];
        DWORD got = 0;
        const DWORD asked = available < sizeof buffer ? available : static_cast<DWORD>(sizeof buffer);
        if (!ReadFile(pipe, buffer, asked, &got, nullptr) || got == 0) return false;
        // Exactly limit bytes still pass. With a limit of 20000 and 20384 bytes waiting, 16384 are
        // appended, the next 4000 are dropped and tooLong is set.
        if (text.size() + got > limit) {
            tooLong = true;
            return false;
        }
        text.append(buffer, got);
        available -= got;
    }
    return true;
}

} // namespace

// Members are destroyed in reverse order, so the child goes while the job it refers to is still
// open; moving job below child would break that.
struct StartedReader::Running {
    Running(PROCESS_INFORMATION started, Clock::time_point deadlineAt, size_t answerLimit)
        : child(job, started), deadline(deadlineAt), answerBytes(answerLimit)
    {
    }

    Handle readEnd;
    Handle job;
    Child child;
    Clock::time_point deadline;
    size_t answerBytes;
};

StartedReader::StartedReader(ReaderWork, const std::string& argument, const ReaderLimits& limits)
{
    const Clock::time_point deadline = Clock::now() + limits.deadline;
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle readEnd;
    // Closed when the constructor returns, which leaves the child with the only write end. Were a
    // copy kept here, readAvailable would go on returning true after the child's end, and answer()
    // would run to the deadline.
    Handle writeEnd;
    if (!CreatePipe(readEnd.out(), writeEnd.out(), &inherited, 0)) throw cannotStart("CreatePipe");
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
    Handle null(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                            OPEN_EXISTING, 0, nullptr));
    if (null.get() == nullptr) throw cannotStart("NUL");
    Handle job(CreateJobObjectW(nullptr, nullptr));
    bound(job, limits.memoryBytes);

    std::wstring commandLine = commandLineWord(programPath()) + L" " + wideFromUtf8(READER_MODE_ARGUMENT) + L" " +
        commandLineWord(wideFromUtf8(argument));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null.get();
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = null.get();
    PROCESS_INFORMATION started{};
    // Suspended, so that none of the program's code runs before the job's limits apply.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &started)) {
        throw cannotStart("CreateProcess");
    }
    // The job's handle moves into the running reader before the child is
    // owned there, so that it outlives the child that refers to it.
    auto running = std::unique_ptr<Running>(new Running(started, deadline, limits.answerBytes));
    std::swap(*running->job.out(), *job.out());
    std::swap(*running->readEnd.out(), *readEnd.out());
    running_ = std::move(running);
    Child& child = running_->child;
    if (!AssignProcessToJobObject(running_->job.get(), child.process())) {
        // The child is not in the job, so Child's destructor could not end it that way and would
        // wait forever for a suspended process.
        TerminateProcess(child.process(), KILLED_STATUS);
        throw cannotStart("AssignProcessToJobObject");
    }
    ResumeThread(child.thread());
}

StartedReader::~StartedReader() = default;

ReaderAnswer StartedReader::answer()
{
    Child& child = running_->child;
    ReaderAnswer answer;
    bool tooLong = false;
    for (;;) {
        const bool open = readAvailable(running_->readEnd.get(), answer.text, running_->answerBytes, tooLong);
        if (tooLong) {
            answer.end = ReaderEnd::TOO_LONG;
            return answer;
        }
        // The end is tested before the deadline: a child seen to have finished is judged by its
        // exit status, even if late.
        if (!open && child.hasEnded(0)) break;
        if (Clock::now() >= running_->deadline) {
            answer.end = ReaderEnd::TIMED_OUT;
            return answer;
        }
        if (open && child.hasEnded(PAUSE_MILLISECONDS)) continue; // what it wrote last is still to be read
        if (!open) Sleep(PAUSE_MILLISECONDS);
    }
    DWORD status = 0;
    GetExitCodeProcess(child.process(), &status);
    answer.end = status == 0 ? ReaderEnd::ANSWERED : ReaderEnd::FAILED;
    if (status != 0) answer.how = "exit status " + std::to_string(status);
    return answer;
}

// No fork: the pieces run one after another in the reader itself.
std::vector<std::string> readerPiecesSideBySide(size_t count, const std::function<std::string(size_t)>& work)
{
    std::vector<std::string> answers;
    for (size_t i = 0; i < count; ++i) answers.push_back(work(i));
    return answers;
}

// No dialog for a crash: the parent sees the exit status.
int answerForParent(ReaderWork work, const std::string& argument)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    const std::string answer = work(argument);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    // WriteFile may take less than asked, so each round resumes at done; an answer of 2.5 MiB
    // needs at least three writes, an empty one none.
    for (size_t done = 0; done < answer.size();) {
        DWORD wrote = 0;
        const DWORD asked = static_cast<DWORD>(std::min<size_t>(answer.size() - done, 1 << 20));
        if (!WriteFile(out, answer.data() + done, asked, &wrote, nullptr) || wrote == 0) return 4;
        done += wrote;
    }
    return 0;
}

} // namespace ploverdane_cli
