/*
 * Runs a command under strace and turns the trace into a Record: the state below a root before the
 * run, and the operations that changed it, in order. recordRun takes the snapshot, starts strace
 * and hands its output to parseTrace, where a TraceReader joins split lines, parses them into
 * calls and follows each by its name. The reader keeps a live state and tables of open
 * descriptors, against which later calls are read, so the lines must be taken in the trace's
 * order. Calls it knows to be beyond the model throw instead of leaving a gap in the record.
 */
#include "crash/strace_record.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"

// POSIX leaves the declaration of environ to the program; recordRun builds strace's environment
// from it.
extern char** environ;

namespace fs = std::filesystem;

namespace ploverdane_test::crash {

// strace's filter, to be kept in step with followers(): a call named here but not there is read
// and has no effect, and a call not named here does not reach the reader at all.
const char* const TRACED_CALLS =
    "open,openat,openat2,creat,close,dup,dup2,dup3,fcntl,lseek,read,readv,write,writev,pwrite64,pwritev,pwritev2,"
    "ftruncate,truncate,fsync,fdatasync,sync,syncfs,link,linkat,symlink,symlinkat,rename,renameat,renameat2,"
    "unlink,unlinkat,mkdir,mkdirat,rmdir,chmod,fchmod,fchmodat,chown,fchown,lchown,fchownat,copy_file_range,"
    "sendfile,fallocate";

namespace {

// The unit named at OpKind::WRITE; emitWrite keeps every operation within one such block.
constexpr uint64_t BLOCK = 4096;

[[noreturn]] void cannotFollow(const std::string& why, const std::string& line)
{
    // The line is cut because a traced write carries all its bytes, which can be very long.
    throw std::runtime_error(why + ": " + line.substr(0, 300));
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// strace's escapes: \xNN everywhere with -xx, a few C escapes otherwise.
std::string unescape(const std::string& text, size_t begin, size_t end)
{
    std::string bytes;
    for (size_t i = begin; i < end; ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 >= end) {
            bytes += text[i];
            continue;
        }
        const char c = text[++i];
        // \x41 gives 4 * 16 + 1 = 65, the letter A. Without two hex digits after it, the x falls
        // through to the last case and is kept as a plain letter.
        if (c == 'x' && i + 2 < end + 1 && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else if (c == 'n') bytes += '\n';
        else if (c == 't') bytes += '\t';
        else if (c == 'r') bytes += '\r';
        else if (c == '0') bytes += '\0';
        else bytes += c;
    }
    return bytes;
}

// One completed call: "name(arg, arg, ...) = result".
struct Call {
    std::string name;
    std::vector<std::string> args;
    std::string result;
    std::string line;

    // Base 0 reads decimal and 0x numbers alike, and reading stops at the first other character:
    // "3</tmp/a>" gives 3.
    long long value() const { return std::strtoll(result.c_str(), nullptr, 0); }
    // strace writes errors as "-1 ENOENT ..." and "?" where it has no result to show.
    bool failed() const { return result.empty() || result[0] == '-' || result[0] == '?'; }
};

// Splits the arguments at top-level commas; strings, <annotations> and
// brackets are kept whole. Returns the position after the closing ')'.
size_t splitArguments(const std::string& line, size_t open, std::vector<std::string>& args)
{
    // One counter serves all three kinds of brackets; a comma splits only while it is 0.
    int depth = 0;
    bool quoted = false, annotated = false;
    size_t start = open + 1;
    for (size_t i = open + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Steps over the escaped character, so that \" does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') quoted = false;
        } else if (annotated) {
            if (c == '>') annotated = false;
        } else if (c == '"') quoted = true;
        else if (c == '<') annotated = true;
        else if (c == '(' || c == '[' || c == '{') ++depth;
        else if ((c == ']' || c == '}') && depth > 0) --depth;
        else if (c == ')' && depth > 0) --depth;
        else if (c == ')' || (c == ',' && depth == 0)) {
            std::string arg = line.substr(start, i - start);
            while (!arg.empty() && arg.front() == ' ') arg.erase(0, 1);
            // "sync()" gives no arguments, while an empty one before a comma is kept so that the
            // later ones hold their positions.
            if (!arg.empty() || c == ',') args.push_back(arg);
            start = i + 1;
            if (c == ')') return i + 1;
        }
    }
    cannotFollow("no end to the arguments", line);
}

std::optional<Call> parseCall(const std::string& line)
{
    const size_t open = line.find('(');
    // Lines starting with --- report signals and those with +++ the end of a process; neither is a
    // call.
    if (open == std::string::npos || line.compare(0, 3, "---") == 0 || line.compare(0, 3, "+++") == 0)
        return std::nullopt;
    Call call;
    call.line = line;
    call.name = line.substr(0, open);
    const size_t end = splitArguments(line, open, call.args);
    // The search starts behind the closing bracket, so a " = " inside an argument is not taken for
    // the result.
    const size_t equals = line.find(" = ", end);
    if (equals == std::string::npos) return std::nullopt; // exit_group and the like
    call.result = line.substr(equals + 3);
    return call;
}

// The text of a "..." argument; a string strace cut is an error.
std::string stringArgument(const std::string& arg, const std::string& line)
{
    if (arg.size() < 2 || arg.front() != '"') cannotFollow("not a string argument", line);
    const size_t close = arg.rfind('"');
    // A close of 0 means that the opening quote is the only one. Dots behind the last quote are
    // strace's mark for a string cut at its -s limit, whose missing bytes could not be replayed.
    if (close == 0 || arg.compare(close + 1, std::string::npos, "...") == 0) cannotFollow("a string strace cut", line);
    return unescape(arg, 1, close);
}

// "3</path>" or "AT_FDCWD</path>": the descriptor (AT_FDCWD as -100) and
// the path strace shows for it.
struct Descriptor {
    int number = -1;
    std::string path;
};

Descriptor descriptorArgument(const std::string& arg)
{
    Descriptor fd;
    const size_t open = arg.find('<');
    // Without an annotation, find gives npos and the whole argument is taken as the number.
    const std::string number = arg.substr(0, open);
    fd.number = number == "AT_FDCWD" ? AT_FDCWD : std::atoi(number.c_str());
    if (open != std::string::npos) {
        const size_t close = arg.find('>', open);
        fd.path = unescape(arg, open + 1, close == std::string::npos ? arg.size() : close);
    }
    return fd;
}

// [{iov_base="...", iov_len=N}, ...]: the bytes of every buffer, in order.
std::string vectorBytes(const std::string& arg, const std::string& line)
{
    std::string bytes;
    for (size_t at = arg.find("iov_base=\""); at != std::string::npos; at = arg.find("iov_base=\"", at + 1)) {
        // iov_base=" is ten characters long, so the quote is at at + 9 and the content starts at
        // at + 10.
        size_t close = at + 10;
        while (close < arg.size() && arg[close] != '"') close += arg[close] == '\\' ? 2 : 1;
        // The piece includes both quotes, as stringArgument expects. For iov_base="ab" at 0, close
        // is 12 and the length 12 - 0 - 8 = 4.
        bytes += stringArgument(arg.substr(at + 9, close - at - 8), line);
    }
    return bytes;
}

bool hasFlag(const std::string& flags, const std::string& flag)
{
    size_t at = 0;
    while ((at = flags.find(flag, at)) != std::string::npos) {
        const size_t end = at + flag.size();
        // The match must be a whole name between bars; one inside a longer name is passed over and
        // the search goes on behind it.
        if ((at == 0 || flags[at - 1] == '|') && (end == flags.size() || flags[end] == '|')) return true;
        at = end;
    }
    return false;
}

// Follows the calls of one trace. record_ holds the untouched initial state and the growing list
// of operations, live_ the state after them, and files_ and paths_ what the descriptors stand for
// at that point. It serves for one trace: read it, then take the record.
class TraceReader {
public:
    TraceReader(const FsState& initial, const fs::path& root, const fs::path& cwd) : root_(root), cwd_(cwd)
    {
        record_.initial = initial;
        live_ = initial;
        // New files get numbers above those of the snapshot, so an operation's inode cannot mean
        // two files.
        for (const auto& [number, inode] : initial.inodes) nextInode_ = std::max(nextInode_, number + 1);
    }

    void read(const std::string& trace)
    {
        std::istringstream lines(trace);
        // strace splits a call in two when another process's line comes between its start and its
        // end.
        std::map<std::string, std::string> unfinished; // by process id
        for (std::string line; std::getline(lines, line);) {
            const size_t space = line.find(' ');
            // With -f, lines start with a process id. Lines without one share the empty key.
            std::string pid = space != std::string::npos && std::isdigit(static_cast<unsigned char>(line[0]))
                ? line.substr(0, space)
                : std::string();
            // strace pads the process id to five places.
            std::string text = pid.empty() ? line : line.substr(line.find_first_not_of(' ', space));
            const size_t cut = text.find(" <unfinished ...>");
            if (cut != std::string::npos) {
                unfinished[pid] = text.substr(0, cut);
                continue;
            }
            if (text.compare(0, 5, "<... ") == 0) {
                const size_t resumed = text.find(" resumed>");
                if (resumed == std::string::npos) cannotFollow("a resumed call without its start", line);
                // The halves 'write(3, "x", 1' and ') = 1' join to one ordinary line; 9 is the
                // length of " resumed>". The call is followed here, where it ended, and so takes
                // its place in the order by its end.
                text = unfinished[pid] + text.substr(resumed + 9);
                unfinished.erase(pid);
            }
            if (const std::optional<Call> call = parseCall(text)) follow(*call);
        }
    }

    // Moves the record out, so the reader is of no use afterwards.
    Record take() { return std::move(record_); }

private:
    // What the model keeps of a descriptor: position is where the next read or write without an
    // offset of its own starts.
    struct OpenFile {
        int inode = -1; // -1: outside the root
        uint64_t position = 0;
        bool append = false;
    };

    std::optional<std::string> relative(const fs::path& path) const
    {
        const fs::path normal = path.lexically_normal();
        const fs::path inside = normal.lexically_relative(root_);
        // The result is nullopt outside the root and "" for the root itself. With the root /r,
        // /r/a/../b gives "b" and /x gives nullopt, as its relative path starts with "..". Only
        // the text is compared; symbolic links are not resolved.
        if (inside.empty() || *inside.begin() == "..") return std::nullopt;
        const std::string text = inside.generic_string();
        return text == "." ? std::string() : text;
    }

    // /proc/self/fd/N/NAME is NAME in the folder open as N (the command
    // reaches its set's folder so); any other path as it is.
    fs::path throughProc(const fs::path& path) const
    {
        const std::string text = path.string();
        if (text.compare(0, 14, "/proc/self/fd/") != 0) return path;
        char* end = nullptr;
        // 14 is the length of "/proc/self/fd/", and end is left at the first character behind the
        // number.
        const long number = std::strtol(text.c_str() + 14, &end, 10);
        const auto folder = paths_.find(static_cast<int>(number));
        // A bare /proc/self/fd/N comes back unchanged; followLink handles that form itself.
        if (*end != '/' || folder == paths_.end()) return path;
        // The slash is skipped because joining a path that starts with one would drop the folder.
        return fs::path(folder->second) / (end + 1);
    }

    // A path argument, relative to a descriptor's folder or the working folder.
    std::optional<std::string> pathAt(const std::string& folderArg, const std::string& pathArg, const Call& call) const
    {
        const fs::path path = stringArgument(pathArg, call.line);
        // An absolute path does not depend on the folder argument, so that is not even read.
        if (path.is_absolute()) return relative(throughProc(path));
        // An empty folderArg is how the calls without a folder descriptor, such as open and
        // rename, come in here.
        if (folderArg.empty()) return relative(cwd_ / path);
        const Descriptor folder = descriptorArgument(folderArg);
        return relative(fs::path(folder.path.empty() ? cwd_.string() : folder.path) / path);
    }

    int inodeAt(const std::string& path) const
    {
        // The root has no entry of its own in the map, so it must be answered before the lookup.
        // Unknown names give -1.
        if (path.empty()) return ROOT_INODE;
        const auto entry = live_.entries.find(path);
        return entry == live_.entries.end() ? -1 : entry->second;
    }

    OpenFile* openFile(const std::string& arg)
    {
        const auto file = files_.find(descriptorArgument(arg).number);
        // nullptr stands for a descriptor with no file below the root; callers take it as a call
        // that does not concern the model. The pointer goes into files_ and must not be kept past
        // a close.
        return file == files_.end() || file->second.inode < 0 ? nullptr : &file->second;
    }

    // What a sync covers: the file or folder at the path strace shows for
    // the descriptor at the time of the call, so that a folder renamed
    // after it was opened is the one synced; the descriptor's own file
    // when that path is not below the root (a file without a name).
    int syncedInode(const std::string& arg)
    {
        const Descriptor fd = descriptorArgument(arg);
        if (const std::optional<std::string> path = fd.path.empty() ? std::nullopt : relative(fd.path)) {
            const int inode = inodeAt(*path);
            if (inode >= 0) return inode;
        }
        const OpenFile* file = openFile(arg);
        return file ? file->inode : -1;
    }

    // The first name the file has now, for messages.
    std::string nameOf(int inode) const
    {
        for (const auto& [path, number] : live_.entries)
            if (number == inode) return path;
        return "(a file without a name)";
    }

    // "rename VIDEO_TS/.x -> VIDEO_TS/A.IFO", "write VIDEO_TS/.x 4096+2048".
    std::string summary(const Op& op, const Call& call) const
    {
        std::string text = call.name + " ";
        if (op.changesEntries()) text += op.path.empty() ? "(a file without a name)" : op.path;
        else if (op.inode >= 0) text += nameOf(op.inode);
        if (op.kind == OpKind::RENAME) text += " -> " + op.to;
        if (op.kind == OpKind::WRITE) text += " " + std::to_string(op.value) + "+" + std::to_string(op.bytes.size());
        if (op.kind == OpKind::TRUNCATE) text += " to " + std::to_string(op.value);
        return text;
    }

    // The one place where operations join the record. live_ is changed along with it, so the next
    // call is read against the state this one left.
    void emit(Op op, const Call& call)
    {
        op.call = summary(op, call);
        if (op.changesEntries()) applyEntryChange(live_, op);
        else if (op.changesFile()) applyFileChange(live_.inodes.at(op.inode), op);
        record_.ops.push_back(std::move(op));
    }

    // A write of bytes at offset, cut at the file's 4 KiB blocks.
    void emitWrite(int inode, uint64_t offset, const std::string& bytes, const Call& call)
    {
        for (size_t done = 0; done < bytes.size();) {
            const uint64_t at = offset + done;
            // The first piece runs to the next block border, later ones from border to border.
            // 5000 bytes at offset 4000 give pieces of 96, 4096 and 808. An empty write gives no
            // operation.
            const size_t piece = std::min<uint64_t>(bytes.size() - done, BLOCK - at % BLOCK);
            Op op;
            op.kind = OpKind::WRITE;
            op.inode = inode;
            op.value = at;
            op.bytes = bytes.substr(done, piece);
            emit(std::move(op), call);
            done += piece;
        }
    }

    void emitEntryChange(OpKind kind, int inode, const std::string& path, const Call& call, const std::string& to = {},
                         uint64_t mode = 0)
    {
        Op op;
        op.kind = kind;
        op.inode = inode;
        op.path = path;
        op.to = to;
        op.value = mode;
        // A file without a name is in no folder, so its creation changes none.
        if (!path.empty()) op.folders.push_back(inodeAt(parentOf(path)));
        // A rename within one folder lists that folder once; a move lists the old one first and
        // then the new one.
        if (kind == OpKind::RENAME && parentOf(to) != parentOf(path)) op.folders.push_back(inodeAt(parentOf(to)));
        emit(std::move(op), call);
    }

    void emitFileChange(OpKind kind, int inode, uint64_t value, const Call& call)
    {
        Op op;
        op.kind = kind;
        op.inode = inode;
        op.value = value;
        emit(std::move(op), call);
    }

    // open, openat, creat: the path strace shows for the new descriptor
    // is the file opened.
    void followOpen(const Call& call, const std::string& folderArg, const std::string& pathArg,
                    const std::string& flags, const std::string& modeArg)
    {
        const Descriptor opened = descriptorArgument(call.result);
        // The number may have been in use before. Its old file must go even if the new one is
        // outside the root, where this method returns early, or later writes would go to the wrong
        // inode.
        files_.erase(opened.number);
        paths_[opened.number] = opened.path;
        if (hasFlag(flags, "O_TMPFILE")) {
            // With O_TMPFILE the path argument names a folder, not the file. It only tells whether
            // the new file is below the root.
            const std::optional<std::string> folder = pathAt(folderArg, pathArg, call);
            if (!folder) return;
            const int inode = nextInode_++;
            // The mode is octal text and loses the bits of a umask of 022: 0666 becomes 0644. The
            // file has no entry until a link gives it a name.
            emitEntryChange(OpKind::CREATE, inode, "", call, {}, std::strtoul(modeArg.c_str(), nullptr, 8) & ~022u);
            files_[opened.number] = OpenFile{inode, 0, false};
            return;
        }
        const std::optional<std::string> path = relative(opened.path);
        if (!path) return;
        int inode = inodeAt(*path);
        // The open succeeded, so a name that live_ does not hold was made by this call.
        if (inode < 0) {
            inode = nextInode_++;
            emitEntryChange(OpKind::CREATE, inode, *path, call, {}, std::strtoul(modeArg.c_str(), nullptr, 8) & ~022u);
        } else if (hasFlag(flags, "O_TRUNC") && !live_.inodes.at(inode).content->empty()) {
            // O_TRUNC on a file that is already empty changes nothing and is not recorded.
            emitFileChange(OpKind::TRUNCATE, inode, 0, call);
        }
        files_[opened.number] = OpenFile{inode, 0, hasFlag(flags, "O_APPEND")};
    }

    void followWrite(const Call& call, OpenFile* file, const std::string& bytes, std::optional<uint64_t> offset)
    {
        // A write to a file outside the root leaves the model as it is.
        if (!file) return;
        // The result counts, not the length asked for: after a short write only the first bytes
        // are in the file. A result above the traced bytes means that some are not known.
        const size_t written = static_cast<size_t>(call.value());
        if (written > bytes.size()) cannotFollow("more written than traced", call.line);
        // An offset given by the call comes first, then the end of the file for O_APPEND, then the
        // descriptor's position. Five bytes appended to a ten-byte file go to offset 10 and leave
        // the position at 15.
        const uint64_t at = offset ? *offset
            : file->append         ? live_.inodes.at(file->inode).content->size()
                                   : file->position;
        emitWrite(file->inode, at, bytes.substr(0, written), call);
        // A write at a given offset does not move the descriptor's position.
        if (!offset) file->position = at + written;
    }

    // copy_file_range and sendfile: the bytes come from the source as it is now.
    void followCopy(const Call& call, const std::string& inArg, const std::string& inOffset, const std::string& outArg,
                    const std::string& outOffset)
    {
        // sendfile names its output first and has no offset for it, so the table swaps its
        // arguments and passes NULL.
        OpenFile* out = openFile(outArg);
        if (!out) return;
        OpenFile* in = openFile(inArg);
        // The trace shows no bytes for these calls. They can be had only from a source the model
        // holds.
        if (!in) cannotFollow("a copy from outside the root", call.line);
        const auto offsetOf = [](const std::string& arg) -> std::optional<uint64_t> {
            // NULL means that the descriptor's own position is used and moved on. Otherwise the
            // offset is shown in brackets, as in [4096], and the + 1 below steps over the first
            // one.
            if (arg == "NULL") return std::nullopt;
            return std::strtoull(arg.c_str() + 1, nullptr, 0);
        };
        const std::optional<uint64_t> from = offsetOf(inOffset), to = offsetOf(outOffset);
        const uint64_t start = from ? *from : in->position;
        const std::string& source = *live_.inodes.at(in->inode).content;
        // Taken as a copy before the write changes live_. If the model's source holds fewer bytes
        // than the call copied, followWrite finds the result too large and throws.
        const std::string bytes = start < source.size() ? source.substr(start, static_cast<size_t>(call.value())) : "";
        if (!from) in->position += bytes.size();
        followWrite(call, out, bytes, to);
    }

    using Args = std::vector<std::string>;
    using Follower = void (*)(TraceReader&, const Call&, const Args&);

    // Base 0 suits offsets and sizes as strace prints them; modes are read with base 8.
    static uint64_t number(const std::string& arg, int base = 0) { return std::strtoull(arg.c_str(), nullptr, base); }
    // For arguments that not every form of a call has: open shows a mode only when it may create a
    // file, and renameat has no flags. The static string keeps the returned reference valid.
    static const std::string& orZero(const Args& a, size_t i)
    {
        static const std::string zero = "0";
        return a.size() > i ? a[i] : zero;
    }

    // How each call changes the model, by the call's name. chown and its
    // kin are not in it: owners are not modelled, and a crash that loses one
    // leaves the file the user's, which the checks do not look at.
    static const std::map<std::string, Follower>& followers()
    {
        using T = TraceReader;
        // The result is the number of bytes read, which is how far the position moves.
        static const Follower positioned = [](T& t, const Call& c, const Args& a) {
            if (OpenFile* file = t.openFile(a.at(0))) file->position += static_cast<uint64_t>(c.value());
        };
        static const Follower dup = [](T& t, const Call& c, const Args& a) {
            // The new descriptor is taken from the result, which works alike for dup, dup2, dup3
            // and the fcntl form.
            t.duplicate(descriptorArgument(a.at(0)).number, descriptorArgument(c.result).number);
        };
        static const Follower sync = [](T& t, const Call& c, const Args& a) {
            const int inode = t.syncedInode(a.at(0));
            // A sync of something outside the root makes nothing in the model durable and is left
            // out.
            if (inode >= 0) t.emitFileChange(OpKind::FSYNC, inode, 0, c);
        };
        static const Follower syncAll = [](T& t, const Call& c, const Args&) {
            t.emitFileChange(OpKind::SYNC_ALL, -1, 0, c);
        };
        static const Follower renameAt = [](T& t, const Call& c, const Args& a) {
            t.followRename(c, a.at(0), a.at(1), a.at(2), a.at(3), orZero(a, 4));
        };
        static const Follower makeFolder = [](T& t, const Call& c, const Args& a) {
            // The at form has the folder descriptor in front, which moves the path and the mode
            // along by one.
            const bool at = c.name == "mkdirat";
            t.followMkdir(c, at ? a.at(0) : "", at ? a.at(1) : a.at(0), at ? a.at(2) : a.at(1));
        };
        static const Follower writeVector = [](T& t, const Call& c, const Args& a) {
            t.followWrite(c, t.openFile(a.at(0)), vectorBytes(a.at(1), c.line), number(a.at(3)));
        };
        static const Follower symlink = [](T& t, const Call& c, const Args& a) {
            const bool at = c.name == "symlinkat";
            // The first argument is the link's target, which does not matter here; the link's own
            // place decides. Outside the root it is ignored.
            if (t.pathAt(at ? a.at(1) : "", at ? a.at(2) : a.at(1), c))
                cannotFollow("symbolic links are not modelled", c.line);
        };
        // Built on the first use and then shared. Argument positions are those of the traced line,
        // and at() throws if a line has fewer than its call needs.
        static const std::map<std::string, Follower> table = {
            {"open", [](T& t, const Call& c, const Args& a) { t.followOpen(c, "", a.at(0), a.at(1), orZero(a, 2)); }},
            {"creat",
             [](T& t, const Call& c, const Args& a) {
                 // creat shows no flags, so the ones it is defined by are given in their place.
                 t.followOpen(c, "", a.at(0), "O_CREAT|O_WRONLY|O_TRUNC", a.at(1));
             }},
            {"openat",
             [](T& t, const Call& c, const Args& a) { t.followOpen(c, a.at(0), a.at(1), a.at(2), orZero(a, 3)); }},
            {"openat2", [](T&, const Call& c, const Args&) { cannotFollow("openat2 is not followed", c.line); }},
            {"close",
             [](T& t, const Call&, const Args& a) {
                 // Both tables must forget the number, or a later path through /proc/self/fd or a
                 // sync could still reach the closed file.
                 t.files_.erase(descriptorArgument(a.at(0)).number);
                 t.paths_.erase(descriptorArgument(a.at(0)).number);
             }},
            {"dup", dup},
            {"dup2", dup},
            {"dup3", dup},
            {"fcntl",
             [](T& t, const Call& c, const Args& a) {
                 // Seven characters cover both F_DUPFD and F_DUPFD_CLOEXEC; other fcntl commands
                 // do not affect the model.
                 if (a.size() > 1 && a[1].compare(0, 7, "F_DUPFD") == 0) dup(t, c, a);
             }},
            {"lseek",
             [](T& t, const Call& c, const Args& a) {
                 // lseek returns the new position from the start of the file, so the kind of seek
                 // need not be read.
                 if (OpenFile* file = t.openFile(a.at(0))) file->position = static_cast<uint64_t>(c.value());
             }},
            {"read", positioned},
            {"readv", positioned},
            {"write",
             [](T& t, const Call& c, const Args& a) {
                 t.followWrite(c, t.openFile(a.at(0)), stringArgument(a.at(1), c.line), std::nullopt);
             }},
            {"writev",
             [](T& t, const Call& c, const Args& a) {
                 t.followWrite(c, t.openFile(a.at(0)), vectorBytes(a.at(1), c.line), std::nullopt);
             }},
            {"pwrite64",
             [](T& t, const Call& c, const Args& a) {
                 t.followWrite(c, t.openFile(a.at(0)), stringArgument(a.at(1), c.line), number(a.at(3)));
             }},
            {"pwritev", writeVector},
            {"pwritev2", writeVector},
            {"ftruncate",
             [](T& t, const Call& c, const Args& a) {
                 if (OpenFile* file = t.openFile(a.at(0)))
                     t.emitFileChange(OpKind::TRUNCATE, file->inode, number(a.at(1)), c);
             }},
            {"truncate",
             [](T& t, const Call& c, const Args& a) {
                 t.onPath("", a.at(0), c, [&](const std::string&, int inode) {
                     t.emitFileChange(OpKind::TRUNCATE, inode, number(a.at(1)), c);
                 });
             }},
            {"fsync", sync},
            {"fdatasync", sync},
            {"sync", syncAll},
            {"syncfs", syncAll},
            {"link", [](T& t, const Call& c, const Args& a) { t.followLink(c, "", a.at(0), "", a.at(1), "0"); }},
            {"linkat",
             [](T& t, const Call& c, const Args& a) {
                 t.followLink(c, a.at(0), a.at(1), a.at(2), a.at(3), orZero(a, 4));
             }},
            {"rename", [](T& t, const Call& c, const Args& a) { t.followRename(c, "", a.at(0), "", a.at(1), "0"); }},
            {"renameat", renameAt},
            {"renameat2", renameAt},
            {"unlink",
             [](T& t, const Call& c, const Args& a) {
                 t.onPath("", a.at(0), c, [&](const std::string& path, int inode) {
                     t.emitEntryChange(OpKind::UNLINK, inode, path, c);
                 });
             }},
            {"rmdir",
             [](T& t, const Call& c, const Args& a) {
                 t.onPath("", a.at(0), c, [&](const std::string& path, int inode) {
                     t.emitEntryChange(OpKind::RMDIR, inode, path, c);
                 });
             }},
            {"unlinkat",
             [](T& t, const Call& c, const Args& a) {
                 t.onPath(a.at(0), a.at(1), c, [&](const std::string& path, int inode) {
                     // unlinkat stands for both removals, and only this flag tells a folder from a
                     // file.
                     t.emitEntryChange(hasFlag(a.at(2), "AT_REMOVEDIR") ? OpKind::RMDIR : OpKind::UNLINK, inode, path,
                                       c);
                 });
             }},
            {"mkdir", makeFolder},
            {"mkdirat", makeFolder},
            {"chmod",
             [](T& t, const Call& c, const Args& a) {
                 t.onPath("", a.at(0), c, [&](const std::string&, int inode) {
                     t.emitFileChange(OpKind::CHMOD, inode, number(a.at(1), 8), c);
                 });
             }},
            {"fchmodat",
             [](T& t, const Call& c, const Args& a) {
                 t.onPath(a.at(0), a.at(1), c, [&](const std::string&, int inode) {
                     t.emitFileChange(OpKind::CHMOD, inode, number(a.at(2), 8), c);
                 });
             }},
            {"fchmod",
             [](T& t, const Call& c, const Args& a) {
                 if (OpenFile* file = t.openFile(a.at(0)))
                     t.emitFileChange(OpKind::CHMOD, file->inode, number(a.at(1), 8), c);
             }},
            {"copy_file_range",
             [](T& t, const Call& c, const Args& a) { t.followCopy(c, a.at(0), a.at(1), a.at(2), a.at(3)); }},
            {"sendfile",
             [](T& t, const Call& c, const Args& a) { t.followCopy(c, a.at(1), a.at(2), a.at(0), "NULL"); }},
            {"symlink", symlink},
            {"symlinkat", symlink},
            {"fallocate",
             [](T& t, const Call& c, const Args& a) {
                 // fallocate can change a file's size or content, so below the root it must not
                 // pass unnoticed; on other files it is ignored.
                 if (t.openFile(a.at(0))) cannotFollow("fallocate is not modelled", c.line);
             }},
        };
        return table;
    }

    void follow(const Call& call)
    {
        // A failed call changed nothing, and its result holds no descriptor or count to read.
        if (call.failed()) return;
        const auto follower = followers().find(call.name);
        if (follower != followers().end()) follower->second(*this, call, call.args);
    }

    template <typename Action>
    void onPath(const std::string& folderArg, const std::string& pathArg, const Call& call, Action action)
    {
        const std::optional<std::string> path = pathAt(folderArg, pathArg, call);
        if (!path) return;
        const int inode = inodeAt(*path);
        // The call succeeded, so the name was there. If live_ lacks it, the model no longer
        // matches the disk, and going on would record operations on the wrong files.
        if (inode < 0) cannotFollow("a call on a name the record does not hold", call.line);
        action(*path, inode);
    }

    void duplicate(int from, int to)
    {
        const auto path = paths_.find(from);
        // When the source is unknown, the target is cleared instead of left, since dup2 closes
        // whatever the target number stood for. The same holds for files_ below.
        if (path == paths_.end()) paths_.erase(to);
        else paths_[to] = path->second;
        const auto file = files_.find(from);
        if (file == files_.end()) files_.erase(to);
        else files_[to] = file->second;
    }

    void followLink(const Call& call, const std::string& fromFolder, const std::string& fromArg,
                    const std::string& toFolder, const std::string& toArg, const std::string& flags)
    {
        const std::optional<std::string> to = pathAt(toFolder, toArg, call);
        // Only the new name matters here: a link made outside the root changes no entry of the
        // model.
        if (!to) return;
        int inode = -1;
        const std::string from = stringArgument(fromArg, call.line);
        // The source can be given in three ways: as the descriptor itself with an empty path, as
        // /proc/self/fd/N, or as an ordinary path. The first two are how a file made with
        // O_TMPFILE gets its name, since no path leads to it.
        if (from.empty() && hasFlag(flags, "AT_EMPTY_PATH")) {
            if (const OpenFile* file = openFile(fromFolder)) inode = file->inode;
        } else if (from.compare(0, 14, "/proc/self/fd/") == 0 && from.find('/', 14) == std::string::npos) {
            const auto file = files_.find(std::atoi(from.c_str() + 14));
            if (file != files_.end()) inode = file->second.inode;
        } else if (const std::optional<std::string> path = pathAt(fromFolder, fromArg, call)) {
            inode = inodeAt(*path);
        }
        if (inode < 0) cannotFollow("a link to a file the record does not hold", call.line);
        emitEntryChange(OpKind::LINK, inode, *to, call);
    }

    void followRename(const Call& call, const std::string& fromFolder, const std::string& fromArg,
                      const std::string& toFolder, const std::string& toArg, const std::string& flags)
    {
        const std::optional<std::string> from = pathAt(fromFolder, fromArg, call), to = pathAt(toFolder, toArg, call);
        if (!from && !to) return;
        // With one end outside, an entry would appear or vanish without a file the model can
        // follow.
        if (!from || !to) cannotFollow("a rename into or out of the root", call.line);
        if (hasFlag(flags, "RENAME_EXCHANGE")) cannotFollow("RENAME_EXCHANGE is not modelled", call.line);
        const int inode = inodeAt(*from);
        if (inode < 0) cannotFollow("a rename of a name the record does not hold", call.line);
        // Renaming a name to itself succeeds and does nothing, so no operation is recorded.
        if (*from == *to) return;
        emitEntryChange(OpKind::RENAME, inode, *from, call, *to);
    }

    void followMkdir(const Call& call, const std::string& folderArg, const std::string& pathArg,
                     const std::string& mode)
    {
        const std::optional<std::string> path = pathAt(folderArg, pathArg, call);
        if (!path) return;
        // The call succeeded, so the folder is new and takes a fresh number; its mode is masked as
        // in followOpen.
        emitEntryChange(OpKind::MKDIR, nextInode_++, *path, call, {}, std::strtoul(mode.c_str(), nullptr, 8) & ~022u);
    }

    fs::path root_, cwd_;
    Record record_;
    // The initial state with the operations recorded so far applied; names, sizes and copied bytes
    // are looked up here.
    FsState live_;
    // Only descriptors open on something below the root; paths_ holds the others too.
    std::map<int, OpenFile> files_;
    std::map<int, std::string> paths_; // every descriptor open, as strace names it
    // Starts above ROOT_INODE, and the constructor raises it past the snapshot's numbers.
    int nextInode_ = 1;
};

} // namespace

Record parseTrace(const std::string& trace, const FsState& initial, const fs::path& root, const fs::path& cwd)
{
    // root must be absolute and free of symbolic links, as it is compared as text with the paths
    // strace prints. cwd is the folder the traced command started in.
    TraceReader reader(initial, root, cwd);
    reader.read(trace);
    return reader.take();
}

RecordedRun recordRun(const fs::path& root, const std::vector<std::string>& command)
{
    // strace shows resolved paths for descriptors; a root reached through a symbolic link would
    // match none of them.
    const fs::path canonicalRoot = fs::canonical(root);
    RecordedRun run;
    // Must be taken before the command starts, as the operations are replayed on top of it.
    const FsState initial = snapshot(canonicalRoot);
    TempDir outputs;
    const fs::path trace = outputs.path() / "trace", out = outputs.path() / "out", err = outputs.path() / "err";
    // -f follows child processes, -y adds the path to each descriptor, -xx writes strings in hex,
    // and the huge -s keeps written bytes from being cut. The -- keeps the command's own options
    // from being read as strace's.
    std::vector<std::string> argv{"strace",     "-f", "-y",           "-xx", "-s",
                                  "1000000000", "-o", trace.string(), "-e",  std::string("trace=") + TRACED_CALLS,
                                  "--"};
    argv.insert(argv.end(), command.begin(), command.end());
    std::vector<char*> pointers;
    // The pointers go into the strings of argv, which must not change or move from here until the
    // spawn. The closing null pointer ends the list for posix_spawnp.
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    // LeakSanitizer cannot work under ptrace: a sanitized program is traced
    // with leak checks off.
    std::string sanitizer = "ASAN_OPTIONS=detect_leaks=0";
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        // Options the caller set are kept, with the leak setting added behind them. The two
        // variables below are withheld from the traced command.
        if (variable.compare(0, 13, "ASAN_OPTIONS=") == 0) sanitizer = variable + ":detect_leaks=0";
        else if (variable.compare(0, 15, "PLOVERDANE_LOG=") != 0 && variable.compare(0, 11, "LD_PRELOAD=") != 0)
            env.push_back(variable);
    }
    // Added once, after the loop, so the list holds ASAN_OPTIONS whether or not the caller had set
    // it.
    env.push_back(sanitizer);
    std::vector<char*> envPointers;
    for (std::string& variable : env) envPointers.push_back(variable.data());
    envPointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened in the child as its standard output and error, so what the command prints can be read
    // back after it ends.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "strace", &actions, nullptr, pointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number instead of setting errno. The actions are already
    // destroyed here, so the throw leaks nothing.
    if (spawned != 0) throw std::runtime_error("cannot start strace");
    int status = 0;
    // The output files and the trace are complete only once strace has ended, so they are read
    // after this.
    if (::waitpid(pid, &status, 0) != pid) throw std::runtime_error("cannot wait for strace");
    // strace ends with the exit status of the command it traced; -1 stands for an end by a signal.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFileText(out);
    run.err = readFileText(err);
    // The child inherits this process's working folder, so relative paths in the trace start
    // there.
    run.record = parseTrace(readFileText(trace), initial, canonicalRoot, fs::current_path());
    return run;
}

} // namespace ploverdane_test::crash
