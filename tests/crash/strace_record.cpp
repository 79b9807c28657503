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

extern char** environ;

namespace fs = std::filesystem;

namespace ploverdane_test::crash {

const char* const TRACED_CALLS =
    "open,openat,openat2,creat,close,dup,dup2,dup3,fcntl,lseek,read,readv,write,writev,pwrite64,pwritev,pwritev2,"
    "ftruncate,truncate,fsync,fdatasync,sync,syncfs,link,linkat,symlink,symlinkat,rename,renameat,renameat2,"
    "unlink,unlinkat,mkdir,mkdirat,rmdir,chmod,fchmod,fchmodat,chown,fchown,lchown,fchownat,copy_file_range,"
    "sendfile,fallocate";

namespace {

constexpr uint64_t BLOCK = 4096;

[[noreturn]] void cannotFollow(const std::string& why, const std::string& line)
{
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
        if (text[i] != '\\' || i + 1 >= end) {
            bytes += text[i];
            continue;
        }
        const char c = text[++i];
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

    long long value() const { return std::strtoll(result.c_str(), nullptr, 0); }
    bool failed() const { return result.empty() || result[0] == '-' || result[0] == '?'; }
};

// Splits the arguments at top-level commas; strings, <annotations> and
// brackets are kept whole. Returns the position after the closing ')'.
size_t splitArguments(const std::string& line, size_t open, std::vector<std::string>& args)
{
    int depth = 0;
    bool quoted = false, annotated = false;
    size_t start = open + 1;
    for (size_t i = open + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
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
    if (open == std::string::npos || line.compare(0, 3, "---") == 0 || line.compare(0, 3, "+++") == 0) return std::nullopt;
    Call call;
    call.line = line;
    call.name = line.substr(0, open);
    const size_t end = splitArguments(line, open, call.args);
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
        size_t close = at + 10;
        while (close < arg.size() && arg[close] != '"') close += arg[close] == '\\' ? 2 : 1;
        bytes += stringArgument(arg.substr(at + 9, close - at - 8), line);
    }
    return bytes;
}

bool hasFlag(const std::string& flags, const std::string& flag)
{
    size_t at = 0;
    while ((at = flags.find(flag, at)) != std::string::npos) {
        const size_t end = at + flag.size();
        if ((at == 0 || flags[at - 1] == '|') && (end == flags.size() || flags[end] == '|')) return true;
        at = end;
    }
    return false;
}

class TraceReader {
public:
    TraceReader(const FsState& initial, const fs::path& root, const fs::path& cwd) : root_(root), cwd_(cwd)
    {
        record_.initial = initial;
        live_ = initial;
        for (const auto& [number, inode] : initial.inodes) nextInode_ = std::max(nextInode_, number + 1);
    }

    void read(const std::string& trace)
    {
        std::istringstream lines(trace);
        std::map<std::string, std::string> unfinished; // by process id
        for (std::string line; std::getline(lines, line);) {
            const size_t space = line.find(' ');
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
                text = unfinished[pid] + text.substr(resumed + 9);
                unfinished.erase(pid);
            }
            if (const std::optional<Call> call = parseCall(text)) follow(*call);
        }
    }

    Record take() { return std::move(record_); }

private:
    struct OpenFile {
        int inode = -1; // -1: outside the root
        uint64_t position = 0;
        bool append = false;
    };

    std::optional<std::string> relative(const fs::path& path) const
    {
        const fs::path normal = path.lexically_normal();
        const fs::path inside = normal.lexically_relative(root_);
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
        const long number = std::strtol(text.c_str() + 14, &end, 10);
        const auto folder = paths_.find(static_cast<int>(number));
        if (*end != '/' || folder == paths_.end()) return path;
        return fs::path(folder->second) / (end + 1);
    }

    // A path argument, relative to a descriptor's folder or the working folder.
    std::optional<std::string> pathAt(const std::string& folderArg, const std::string& pathArg, const Call& call) const
    {
        const fs::path path = stringArgument(pathArg, call.line);
        if (path.is_absolute()) return relative(throughProc(path));
        if (folderArg.empty()) return relative(cwd_ / path);
        const Descriptor folder = descriptorArgument(folderArg);
        return relative(fs::path(folder.path.empty() ? cwd_.string() : folder.path) / path);
    }

    int inodeAt(const std::string& path) const
    {
        if (path.empty()) return ROOT_INODE;
        const auto entry = live_.entries.find(path);
        return entry == live_.entries.end() ? -1 : entry->second;
    }

    OpenFile* openFile(const std::string& arg)
    {
        const auto file = files_.find(descriptorArgument(arg).number);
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
        if (!path.empty()) op.folders.push_back(inodeAt(parentOf(path)));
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
        files_.erase(opened.number);
        paths_[opened.number] = opened.path;
        if (hasFlag(flags, "O_TMPFILE")) {
            const std::optional<std::string> folder = pathAt(folderArg, pathArg, call);
            if (!folder) return;
            const int inode = nextInode_++;
            emitEntryChange(OpKind::CREATE, inode, "", call, {}, std::strtoul(modeArg.c_str(), nullptr, 8) & ~022u);
            files_[opened.number] = OpenFile{inode, 0, false};
            return;
        }
        const std::optional<std::string> path = relative(opened.path);
        if (!path) return;
        int inode = inodeAt(*path);
        if (inode < 0) {
            inode = nextInode_++;
            emitEntryChange(OpKind::CREATE, inode, *path, call, {}, std::strtoul(modeArg.c_str(), nullptr, 8) & ~022u);
        } else if (hasFlag(flags, "O_TRUNC") && !live_.inodes.at(inode).content->empty()) {
            emitFileChange(OpKind::TRUNCATE, inode, 0, call);
        }
        files_[opened.number] = OpenFile{inode, 0, hasFlag(flags, "O_APPEND")};
    }

    void followWrite(const Call& call, OpenFile* file, const std::string& bytes, std::optional<uint64_t> offset)
    {
        if (!file) return;
        const size_t written = static_cast<size_t>(call.value());
        if (written > bytes.size()) cannotFollow("more written than traced", call.line);
        const uint64_t at = offset ? *offset
                            : file->append ? live_.inodes.at(file->inode).content->size()
                                           : file->position;
        emitWrite(file->inode, at, bytes.substr(0, written), call);
        if (!offset) file->position = at + written;
    }

    // copy_file_range and sendfile: the bytes come from the source as it is now.
    void followCopy(const Call& call, const std::string& inArg, const std::string& inOffset, const std::string& outArg,
                    const std::string& outOffset)
    {
        OpenFile* out = openFile(outArg);
        if (!out) return;
        OpenFile* in = openFile(inArg);
        if (!in) cannotFollow("a copy from outside the root", call.line);
        const auto offsetOf = [](const std::string& arg) -> std::optional<uint64_t> {
            if (arg == "NULL") return std::nullopt;
            return std::strtoull(arg.c_str() + 1, nullptr, 0);
        };
        const std::optional<uint64_t> from = offsetOf(inOffset), to = offsetOf(outOffset);
        const uint64_t start = from ? *from : in->position;
        const std::string& source = *live_.inodes.at(in->inode).content;
        const std::string bytes = start < source.size() ? source.substr(start, static_cast<size_t>(call.value())) : "";
        if (!from) in->position += bytes.size();
        followWrite(call, out, bytes, to);
    }

    void follow(const Call& call)
    {
        const std::string& name = call.name;
        const auto& a = call.args;
        if (call.failed()) return;
        if (name == "open" || name == "creat")
            followOpen(call, "", a.at(0), name == "creat" ? "O_CREAT|O_WRONLY|O_TRUNC" : a.at(1),
                       name == "creat" ? a.at(1) : a.size() > 2 ? a[2] : "0");
        else if (name == "openat")
            followOpen(call, a.at(0), a.at(1), a.at(2), a.size() > 3 ? a[3] : "0");
        else if (name == "openat2")
            cannotFollow("openat2 is not followed", call.line);
        else if (name == "close") {
            files_.erase(descriptorArgument(a.at(0)).number);
            paths_.erase(descriptorArgument(a.at(0)).number);
        }
        else if (name == "dup" || name == "dup2" || name == "dup3" ||
                 (name == "fcntl" && a.size() > 1 && a[1].compare(0, 7, "F_DUPFD") == 0))
            duplicate(descriptorArgument(a.at(0)).number, descriptorArgument(call.result).number);
        else if (name == "lseek") {
            if (OpenFile* file = openFile(a.at(0))) file->position = static_cast<uint64_t>(call.value());
        } else if (name == "read" || name == "readv") {
            if (OpenFile* file = openFile(a.at(0))) file->position += static_cast<uint64_t>(call.value());
        } else if (name == "write")
            followWrite(call, openFile(a.at(0)), stringArgument(a.at(1), call.line), std::nullopt);
        else if (name == "writev")
            followWrite(call, openFile(a.at(0)), vectorBytes(a.at(1), call.line), std::nullopt);
        else if (name == "pwrite64")
            followWrite(call, openFile(a.at(0)), stringArgument(a.at(1), call.line), std::strtoull(a.at(3).c_str(), nullptr, 0));
        else if (name == "pwritev" || name == "pwritev2")
            followWrite(call, openFile(a.at(0)), vectorBytes(a.at(1), call.line), std::strtoull(a.at(3).c_str(), nullptr, 0));
        else if (name == "ftruncate") {
            if (OpenFile* file = openFile(a.at(0)))
                emitFileChange(OpKind::TRUNCATE, file->inode, std::strtoull(a.at(1).c_str(), nullptr, 0), call);
        } else if (name == "truncate")
            onPath("", a.at(0), call, [&](const std::string&, int inode) {
                emitFileChange(OpKind::TRUNCATE, inode, std::strtoull(a.at(1).c_str(), nullptr, 0), call);
            });
        else if (name == "fsync" || name == "fdatasync") {
            const int inode = syncedInode(a.at(0));
            if (inode >= 0) emitFileChange(OpKind::FSYNC, inode, 0, call);
        } else if (name == "sync" || name == "syncfs")
            emitFileChange(OpKind::SYNC_ALL, -1, 0, call);
        else if (name == "link")
            followLink(call, "", a.at(0), "", a.at(1), "0");
        else if (name == "linkat")
            followLink(call, a.at(0), a.at(1), a.at(2), a.at(3), a.size() > 4 ? a[4] : "0");
        else if (name == "rename")
            followRename(call, "", a.at(0), "", a.at(1), "0");
        else if (name == "renameat" || name == "renameat2")
            followRename(call, a.at(0), a.at(1), a.at(2), a.at(3), a.size() > 4 ? a[4] : "0");
        else if (name == "unlink")
            onPath("", a.at(0), call, [&](const std::string& path, int inode) { emitEntryChange(OpKind::UNLINK, inode, path, call); });
        else if (name == "rmdir")
            onPath("", a.at(0), call, [&](const std::string& path, int inode) { emitEntryChange(OpKind::RMDIR, inode, path, call); });
        else if (name == "unlinkat")
            onPath(a.at(0), a.at(1), call, [&](const std::string& path, int inode) {
                emitEntryChange(hasFlag(a.at(2), "AT_REMOVEDIR") ? OpKind::RMDIR : OpKind::UNLINK, inode, path, call);
            });
        else if (name == "mkdir" || name == "mkdirat")
            followMkdir(call, name == "mkdir" ? "" : a.at(0), name == "mkdir" ? a.at(0) : a.at(1),
                        name == "mkdir" ? a.at(1) : a.at(2));
        else if (name == "chmod")
            onPath("", a.at(0), call, [&](const std::string&, int inode) {
                emitFileChange(OpKind::CHMOD, inode, std::strtoul(a.at(1).c_str(), nullptr, 8), call);
            });
        else if (name == "fchmodat")
            onPath(a.at(0), a.at(1), call, [&](const std::string&, int inode) {
                emitFileChange(OpKind::CHMOD, inode, std::strtoul(a.at(2).c_str(), nullptr, 8), call);
            });
        else if (name == "fchmod") {
            if (OpenFile* file = openFile(a.at(0)))
                emitFileChange(OpKind::CHMOD, file->inode, std::strtoul(a.at(1).c_str(), nullptr, 8), call);
        } else if (name == "copy_file_range")
            followCopy(call, a.at(0), a.at(1), a.at(2), a.at(3));
        else if (name == "sendfile")
            followCopy(call, a.at(1), a.at(2), a.at(0), "NULL");
        else if (name == "symlink" || name == "symlinkat") {
            if (pathAt(name == "symlink" ? "" : a.at(1), name == "symlink" ? a.at(1) : a.at(2), call))
                cannotFollow("symbolic links are not modelled", call.line);
        } else if (name == "fallocate") {
            if (openFile(a.at(0))) cannotFollow("fallocate is not modelled", call.line);
        }
        // chown and its kin: owners are not modelled; a crash that loses
        // one leaves the file the user's, which the checks do not look at.
    }

    template <typename Action>
    void onPath(const std::string& folderArg, const std::string& pathArg, const Call& call, Action action)
    {
        const std::optional<std::string> path = pathAt(folderArg, pathArg, call);
        if (!path) return;
        const int inode = inodeAt(*path);
        if (inode < 0) cannotFollow("a call on a name the record does not hold", call.line);
        action(*path, inode);
    }

    void duplicate(int from, int to)
    {
        const auto path = paths_.find(from);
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
        if (!to) return;
        int inode = -1;
        const std::string from = stringArgument(fromArg, call.line);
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
        if (!from || !to) cannotFollow("a rename into or out of the root", call.line);
        if (hasFlag(flags, "RENAME_EXCHANGE")) cannotFollow("RENAME_EXCHANGE is not modelled", call.line);
        const int inode = inodeAt(*from);
        if (inode < 0) cannotFollow("a rename of a name the record does not hold", call.line);
        if (*from == *to) return;
        emitEntryChange(OpKind::RENAME, inode, *from, call, *to);
    }

    void followMkdir(const Call& call, const std::string& folderArg, const std::string& pathArg, const std::string& mode)
    {
        const std::optional<std::string> path = pathAt(folderArg, pathArg, call);
        if (!path) return;
        emitEntryChange(OpKind::MKDIR, nextInode_++, *path, call, {}, std::strtoul(mode.c_str(), nullptr, 8) & ~022u);
    }

    fs::path root_, cwd_;
    Record record_;
    FsState live_;
    std::map<int, OpenFile> files_;
    std::map<int, std::string> paths_; // every descriptor open, as strace names it
    int nextInode_ = 1;
};

} // namespace

Record parseTrace(const std::string& trace, const FsState& initial, const fs::path& root, const fs::path& cwd)
{
    TraceReader reader(initial, root, cwd);
    reader.read(trace);
    return reader.take();
}

RecordedRun recordRun(const fs::path& root, const std::vector<std::string>& command)
{
    const fs::path canonicalRoot = fs::canonical(root);
    RecordedRun run;
    const FsState initial = snapshot(canonicalRoot);
    TempDir outputs;
    const fs::path trace = outputs.path() / "trace", out = outputs.path() / "out", err = outputs.path() / "err";
    std::vector<std::string> argv{"strace", "-f", "-y", "-xx", "-s", "1000000000", "-o", trace.string(),
                                  "-e", std::string("trace=") + TRACED_CALLS, "--"};
    argv.insert(argv.end(), command.begin(), command.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    // LeakSanitizer cannot work under ptrace: a sanitized program is traced
    // with leak checks off.
    std::string sanitizer = "ASAN_OPTIONS=detect_leaks=0";
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        if (variable.compare(0, 13, "ASAN_OPTIONS=") == 0) sanitizer = variable + ":detect_leaks=0";
        else if (variable.compare(0, 15, "PLOVERDANE_LOG=") != 0 && variable.compare(0, 11, "LD_PRELOAD=") != 0)
            env.push_back(variable);
    }
    env.push_back(sanitizer);
    std::vector<char*> envPointers;
    for (std::string& variable : env) envPointers.push_back(variable.data());
    envPointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "strace", &actions, nullptr, pointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start strace");
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) throw std::runtime_error("cannot wait for strace");
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFileText(out);
    run.err = readFileText(err);
    run.record = parseTrace(readFileText(trace), initial, canonicalRoot, fs::current_path());
    return run;
}

} // namespace ploverdane_test::crash
