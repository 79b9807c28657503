// ploverdane.exe as a Windows user runs it, under wine: started with
// CreateProcessW on copies of the shipped samples, its output read back from
// files. Faults come from outside the program, as a player or a virus
// scanner makes them: a file held open, a read-only attribute, the lock
// taken by someone else.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include <bcrypt.h>
#include <gtest/gtest.h>

#include "platform/windows_text.h"

namespace fs = std::filesystem;

namespace {

// Quoted as CommandLineToArgvW reads an argument back.
using ploverdane_cli::commandLineWord;

std::string utf8(const std::wstring& text)
{
    if (text.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr, nullptr);
    return narrow;
}

std::string readWhole(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// SHA-256 in lower-case hex, from the system's own cryptography.
std::string sha256Of(const std::string& bytes)
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    UCHAR digest[32] = {};
    const bool made = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) >= 0 &&
        BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) >= 0 &&
        BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                       static_cast<ULONG>(bytes.size()), 0) >= 0 &&
        BCryptFinishHash(hash, digest, sizeof digest, 0) >= 0;
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!made) return {};
    std::string text;
    for (const UCHAR byte : digest) {
        static const char HEX[] = "0123456789abcdef";
        text += HEX[byte >> 4];
        text += HEX[byte & 15];
    }
    return text;
}

struct Outcome {
    DWORD status = 0;
    std::string out;
    std::string err;
};

HANDLE inheritableFile(const fs::path& path)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

class CliExe : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, temp);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        work_ = fs::path(temp) / fs::u8path("ploverdane-cli-exe-" + std::to_string(GetCurrentProcessId()) + "-" + name);
        fs::remove_all(work_);
        fs::create_directories(work_);
        startedIn_ = fs::current_path();
        samples_ = fs::absolute(PLOVERDANE_SAMPLES_DIR);
        exe_ = fs::absolute(PLOVERDANE_CLI_EXE);
    }

    void TearDown() override
    {
        fs::current_path(startedIn_);
        letGo();
        removeTree(extended(work_));
    }

    // "\\?\" before an absolute path: std::filesystem takes no long paths here.
    static std::wstring extended(const fs::path& absolute) { return L"\\\\?\\" + absolute.native(); }

    // Read-only files and paths of any length included.
    static void removeTree(const std::wstring& folder)
    {
        WIN32_FIND_DATAW found{};
        HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..") continue;
                const std::wstring path = folder + L"\\" + name;
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) removeTree(path);
                else DeleteFileW(path.c_str());
            } while (FindNextFileW(find, &found));
            FindClose(find);
        }
        RemoveDirectoryW(folder.c_str());
    }

    // The names in a folder, at any length.
    static std::vector<std::wstring> namesIn(const std::wstring& folder)
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found{};
        HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) return names;
        do names.push_back(found.cFileName);
        while (FindNextFileW(find, &found));
        FindClose(find);
        std::sort(names.begin(), names.end());
        return names;
    }

    // A copy of samples/<sample>/VIDEO_TS as folder\VIDEO_TS, folder an
    // extended path of any length, made one level at a time.
    std::wstring copySampleInto(const std::wstring& folder, const std::string& sample)
    {
        const std::wstring root = extended(work_);
        for (size_t at = folder.find(L'\\', root.size() + 1); at != std::wstring::npos; at = folder.find(L'\\', at + 1))
            CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
        CreateDirectoryW(folder.c_str(), nullptr);
        const std::wstring set = folder + L"\\VIDEO_TS";
        EXPECT_TRUE(CreateDirectoryW(set.c_str(), nullptr)) << GetLastError();
        for (const auto& entry : fs::directory_iterator(samples_ / sample / "VIDEO_TS"))
            EXPECT_TRUE(
                CopyFileW(entry.path().c_str(), (set + L"\\" + entry.path().filename().native()).c_str(), TRUE));
        return set;
    }

    // A copy of samples/<sample>/VIDEO_TS under folderName (UTF-8).
    fs::path copySample(const std::string& sample, const std::string& folderName = "set")
    {
        const fs::path set = work_ / fs::u8path(folderName) / "VIDEO_TS";
        fs::create_directories(set);
        fs::copy(samples_ / sample / "VIDEO_TS", set);
        return set;
    }

    Outcome run(const std::vector<std::wstring>& arguments)
    {
        std::wstring line;
        for (const std::wstring& argument : arguments) line += L" " + commandLineWord(argument);
        return runLine(line);
    }

    // arguments: the command line after the program's name, as typed.
    // Standard output to stdout.txt, or to output (which is closed here).
    Outcome runLine(const std::wstring& arguments, HANDLE output = INVALID_HANDLE_VALUE)
    {
        std::wstring line = commandLineWord(exe_.native()) + arguments;
        const fs::path outFile = work_ / "stdout.txt", errFile = work_ / "stderr.txt";
        HANDLE out = output != INVALID_HANDLE_VALUE ? output : inheritableFile(outFile), err = inheritableFile(errFile);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION process{};
        Outcome result;
        const std::wstring here = fs::current_path().native();
        const BOOL started =
            CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, here.c_str(), &startup, &process);
        CloseHandle(out);
        CloseHandle(err);
        if (!started) {
            ADD_FAILURE() << "cannot start ploverdane.exe: error " << GetLastError();
            return result;
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &result.status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        if (output == INVALID_HANDLE_VALUE) result.out = readWhole(outFile);
        result.err = readWhole(errFile);
        return result;
    }

    // Every name in folder (UTF-8) with its size, a hash of its content and
    // its attributes: short enough for a failure message to show.
    static std::map<std::string, std::string> snapshot(const fs::path& folder)
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string content = readWhole(entry.path());
            files[utf8(entry.path().filename().native())] = std::to_string(content.size()) + " bytes, hash " +
                std::to_string(std::hash<std::string>()(content)) + ", attributes " +
                std::to_string(GetFileAttributesW(entry.path().c_str()));
        }
        return files;
    }

    void letGo()
    {
        for (HANDLE handle : held_) CloseHandle(handle);
        held_.clear();
    }

    void holdOpen(const fs::path& file, DWORD access, DWORD share)
    {
        HANDLE handle =
            CreateFileW(file.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        held_.push_back(handle);
    }

    static void setReadOnly(const fs::path& file)
    {
        ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    }

    static bool isReadOnly(const fs::path& file) { return GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY; }

    fs::path work_;
    fs::path startedIn_;
    fs::path samples_, exe_; // absolute: a test may change the current drive
    std::vector<HANDLE> held_;
};

void expectCheckFixCheck(const Outcome& before, const Outcome& fix, const Outcome& after)
{
    EXPECT_EQ(before.status, 1u) << before.out << before.err;
    EXPECT_EQ(fix.status, 0u) << fix.out << fix.err;
    EXPECT_NE(fix.out.find("Replaced VIDEO_TS.IFO, VIDEO_TS.BUP."), std::string::npos) << fix.out;
    EXPECT_EQ(after.status, 0u) << after.out << after.err;
    EXPECT_NE(after.out.find("The set is consistent"), std::string::npos) << after.out;
}

TEST_F(CliExe, VersionNamesTheDllsOwnVersion)
{
    const Outcome version = run({L"--version"});
    EXPECT_EQ(version.status, 0u);
    EXPECT_NE(version.out.find("ploverdane 1."), std::string::npos) << version.out;
    EXPECT_NE(version.out.find("(PLOVERDANE.DLL 1."), std::string::npos) << version.out;
}

// "\" or "/" between the names, in an absolute path and in one relative
// to the current folder. (A path that starts with "/", which CLI11 would
// take for an option on Windows, is what scripts/make-windows-release
// hands over: wine reads it as a Unix path.)
TEST_F(CliExe, CheckFixCheckWithEitherSeparator)
{
    const struct {
        const char* folder;
        std::wstring dir;
    } cases[] = {
        {"backslash", (work_ / "backslash" / "VIDEO_TS").native()},
        {"slash", L"slash/VIDEO_TS"},
    };
    fs::current_path(work_);
    for (const auto& c : cases) {
        const fs::path set = copySample("stale", c.folder);
        SCOPED_TRACE(utf8(c.dir));
        const auto untouched = snapshot(set);
        const Outcome before = run({L"check", c.dir});
        EXPECT_EQ(snapshot(set), untouched) << "check wrote into the folder";
        // Shown with Windows' separator, however typed, in words and JSON.
        std::wstring shown = c.dir;
        for (wchar_t& separator : shown) separator = separator == L'/' ? L'\\' : separator;
        EXPECT_NE(before.out.find("Checked " + utf8(shown) + "\r\n"), std::string::npos) << before.out;
        std::string inJson = utf8((work_ / c.folder / "VIDEO_TS").native()), escaped;
        for (char ch : inJson) escaped += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
        const Outcome json = run({L"check", L"--json", c.dir});
        EXPECT_NE(json.out.find("\"folder\": \"" + escaped + "\""), std::string::npos) << json.out;
        const Outcome fix = run({L"fix", c.dir});
        expectCheckFixCheck(before, fix, run({L"check", c.dir}));
    }
}

TEST_F(CliExe, AConsistentSetIsLeftAlone)
{
    const fs::path set = copySample("consistent");
    const auto before = snapshot(set);
    EXPECT_EQ(run({L"check", set.native()}).status, 0u);
    EXPECT_EQ(run({L"fix", set.native()}).status, 0u);
    EXPECT_EQ(snapshot(set), before);
}

// The backup goes into a new folder beside the disc's folder ("set"),
// nothing of it inside VIDEO_TS.
TEST_F(CliExe, BackupKeepsTheOldContentBesideTheDiscAndNoRunNameStays)
{
    const fs::path set = copySample("stale");
    const auto before = snapshot(set);
    const Outcome fix = run({L"fix", L"--backup", set.native()});
    ASSERT_EQ(fix.status, 0u) << fix.err;
    const auto after = snapshot(set);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_NE(after.at("VIDEO_TS.IFO"), before.at("VIDEO_TS.IFO"));
    for (const auto& [name, file] : after) EXPECT_NE(name.rfind(".ploverdane", 0), 0u) << name;
    std::vector<fs::path> backups;
    for (const auto& entry : fs::directory_iterator(set.parent_path().parent_path()))
        if (entry.path().filename().u8string().rfind("set.ploverdane-backup-", 0) == 0) backups.push_back(entry.path());
    ASSERT_EQ(backups.size(), 1u);
    const auto kept = snapshot(backups[0]);
    EXPECT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.at("VIDEO_TS.IFO"), before.at("VIDEO_TS.IFO"));
    EXPECT_EQ(kept.at("VIDEO_TS.BUP"), before.at("VIDEO_TS.BUP"));
}

// The default backup folder is named for the disc's folder as it is
// spelled, whatever its script and length, and lies beside it on the
// disc's own drive however the path is prefixed.
TEST_F(CliExe, TheDefaultBackupFolderKeepsTheDiscsNameAndDrive)
{
    // Long, but short enough for its backup's name, and the temporary name
    // the backup is made under, in the 255 bytes that wine's Linux file
    // system gives a name in UTF-8.
    std::string longName;
    for (int i = 0; i < 60; ++i) longName += u8"\u6587";
    const struct {
        std::string disc;
        std::wstring prefix; // before the absolute path of VIDEO_TS
        bool slashes;        // "/" between the names
    } cases[] = {
        {u8"\u00e9t\u00e9", L"", false},
        {u8"\u0424\u0438\u043b\u044c\u043c", L"", false},
        {longName, L"", false},
        {"extended", L"\\\\?\\", false},
        {"extended-slashes", L"//?/", true},
        {"device", L"\\\\.\\", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disc);
        const fs::path set = copySample("stale", c.disc);
        std::wstring dir = c.prefix + set.native();
        if (c.slashes) std::replace(dir.begin(), dir.end(), L'\\', L'/');
        const Outcome fix = run({L"fix", L"--backup", dir});
        EXPECT_EQ(fix.status, 0u) << fix.err;
        std::vector<std::string> backups;
        for (const std::wstring& name : namesIn(work_.native()))
            if (utf8(name).rfind(c.disc + ".ploverdane-backup-", 0) == 0) backups.push_back(utf8(name));
        EXPECT_EQ(backups.size(), 1u) << fix.out << fix.err;
    }
}

// Names in lower case, and a folder name that the ANSI code page (1252 for
// LANG=en_US) cannot spell, so the library gets its short name.
TEST_F(CliExe, MixedCaseNamesAndANonAsciiFolder)
{
    ASSERT_EQ(GetACP(), 1252u) << "scripts/run-windows-tests sets LANG for code page 1252";
    const std::string folder = u8"Caf\u00e9 \u4e2d\u6587";
    const fs::path set = copySample("stale", folder);
    for (const auto& entry : fs::directory_iterator(set)) {
        std::wstring lower = entry.path().filename().native();
        for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
        fs::rename(entry.path(), set / (lower + L".tmp"));
        fs::rename(set / (lower + L".tmp"), set / lower);
    }
    const Outcome before = run({L"check", set.native()});
    EXPECT_NE(before.out.find(folder), std::string::npos) << before.out;
    const Outcome fix = run({L"fix", set.native()});
    EXPECT_EQ(before.status, 1u) << before.err;
    EXPECT_EQ(fix.status, 0u) << fix.err;
    EXPECT_NE(fix.out.find("Replaced video_ts.ifo, video_ts.bup."), std::string::npos) << fix.out;
    EXPECT_EQ(run({L"check", set.native()}).status, 0u);
    EXPECT_TRUE(fs::exists(set / L"video_ts.ifo"));
}

// Several discs in one run: each started as a run of the program of its
// own, its name passed on whole (spaces, characters the ANSI code page
// cannot spell), each line in the order given, then the summary.
TEST_F(CliExe, SeveralDiscsInOneRunEachUnderItsOwnName)
{
    const fs::path spaced = copySample("stale", "Disc one");
    const fs::path foreign = copySample("stale", u8"Caf\u00e9 \u4e2d\u6587");
    const fs::path plain = copySample("consistent", "plain");
    const std::vector<std::wstring> discs{spaced.native(), foreign.native(), plain.native()};
    std::vector<std::wstring> check{L"check"}, fix{L"fix"};
    check.insert(check.end(), discs.begin(), discs.end());
    fix.insert(fix.end(), discs.begin(), discs.end());
    const Outcome before = run(check);
    EXPECT_EQ(before.status, 1u) << before.out << before.err;
    size_t at = 0;
    for (const auto& [disc, verdict] : {std::pair{spaced, ": needs a fix: "}, std::pair{foreign, ": needs a fix: "},
                                        std::pair{plain, ": consistent\r\n"}}) {
        const size_t line = before.out.find(utf8(disc.native()) + verdict, at);
        ASSERT_NE(line, std::string::npos) << utf8(disc.native()) << verdict << " after " << at << ":\n" << before.out;
        at = line + 1;
    }
    EXPECT_NE(before.out.find("3 discs: 1 consistent, 2 need a fix"), std::string::npos) << before.out;
    const Outcome fixed = run(fix);
    EXPECT_EQ(fixed.status, 0u) << fixed.out << fixed.err;
    EXPECT_NE(fixed.out.find("3 discs: 1 consistent, 2 fixed"), std::string::npos) << fixed.out;
    EXPECT_EQ(run(check).status, 0u);
}

// A reader that shares nothing but reading: MoveFileExW could not replace
// the file, and the fix says so before it changes anything. One that shares
// nothing at all stops even the reading, check's too.
TEST_F(CliExe, AFileHeldOpenIsRefusedBeforeAnyChange)
{
    const struct {
        const char* command;
        DWORD share;
        const char* said;
    } cases[] = {
        {"fix", FILE_SHARE_READ, "VIDEO_TS.BUP: cannot be replaced: another program has it open"},
        {"fix", 0, "VIDEO_TS.BUP: cannot be read: another program has it open; close it and run fix again"},
        {"check", 0, "VIDEO_TS.BUP: cannot be read: another program has it open; close it and run check again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " with sharing " + std::to_string(c.share));
        const fs::path set = copySample("stale", std::string(c.command) + std::to_string(c.share));
        const auto before = snapshot(set);
        holdOpen(set / "VIDEO_TS.BUP", GENERIC_READ, c.share);
        const Outcome outcome = run({fs::u8path(c.command).native(), set.native()});
        EXPECT_EQ(outcome.status, 2u);
        EXPECT_NE(outcome.err.find(c.said), std::string::npos) << outcome.err;
        if (std::string(c.command) == "fix") {
            EXPECT_NE(outcome.err.find("nothing was changed"), std::string::npos) << outcome.err;
        }
        letGo();
        EXPECT_EQ(snapshot(set), before);
    }
}

// A handle opened only for the attributes passes every sharing question and
// still stops MoveFileExW: the IFO's rename fails after the BUP's, and the
// BUP goes back. The read-only attributes come back with the old files. The
// IFO's extra name, removed while the handle is open, goes when it closes.
TEST_F(CliExe, ARenameThatFailsPutsEveryFileBack)
{
    const fs::path set = copySample("stale");
    setReadOnly(set / "VIDEO_TS.BUP");
    setReadOnly(set / "VIDEO_TS.IFO");
    const auto before = snapshot(set);
    holdOpen(set / "VIDEO_TS.IFO", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    const Outcome fix = run({L"fix", set.native()});
    EXPECT_EQ(fix.status, 2u);
    EXPECT_NE(fix.err.find("VIDEO_TS.IFO: cannot put the patched copy in place"), std::string::npos) << fix.err;
    EXPECT_NE(fix.err.find("every replaced file was put back, nothing was changed"), std::string::npos) << fix.err;
    letGo();
    EXPECT_EQ(snapshot(set), before);
}

TEST_F(CliExe, ReadOnlyFilesAreReplacedAndStayReadOnly)
{
    const fs::path set = copySample("stale");
    setReadOnly(set / "VIDEO_TS.IFO");
    setReadOnly(set / "VIDEO_TS.BUP");
    const Outcome fix = run({L"fix", set.native()});
    ASSERT_EQ(fix.status, 0u) << fix.err;
    EXPECT_TRUE(isReadOnly(set / "VIDEO_TS.IFO"));
    EXPECT_TRUE(isReadOnly(set / "VIDEO_TS.BUP"));
    EXPECT_EQ(run({L"check", set.native()}).status, 0u);
}

// A fix killed in the one step where an old file is writable (its
// attribute cleared for MoveFileExW, which will not replace a read-only
// file) leaves it writable, with the commit record and the recovery names
// made before the first replacement. The record says that the file was
// read-only, and the next fix gives the attribute back.
TEST_F(CliExe, AFixKilledWhileAnOldFileWasWritableGivesTheAttributeBack)
{
    const fs::path set = copySample("stale");
    std::string record = "ploverdane-commit 1\n";
    for (const char* name : {"VIDEO_TS.BUP", "VIDEO_TS.IFO"}) {
        const std::string content = readWhole(set / name);
        const std::string digest = sha256Of(content);
        ASSERT_EQ(digest.size(), 64u);
        record += std::string("file ") + name + "\nold " + std::to_string(content.size()) + " " + digest + "\nnew " +
            std::to_string(content.size()) + " " + std::string(64, '0') + "\nread-only\n";
        setReadOnly(set / name);
        ASSERT_TRUE(
            CreateHardLinkW((set / (std::string(".ploverdane-old.") + name)).c_str(), (set / name).c_str(), nullptr));
    }
    std::ofstream(set / ".ploverdane-commit", std::ios::binary) << record << "end\n";
    // Killed while the first file, the BUP, was writable for its step.
    ASSERT_TRUE(SetFileAttributesW((set / "VIDEO_TS.BUP").c_str(), FILE_ATTRIBUTE_NORMAL));

    const Outcome fix = run({L"fix", set.native()});
    ASSERT_EQ(fix.status, 0u) << fix.err;
    EXPECT_TRUE(isReadOnly(set / "VIDEO_TS.BUP"));
    EXPECT_TRUE(isReadOnly(set / "VIDEO_TS.IFO"));
    for (const auto& [name, what] : snapshot(set)) EXPECT_NE(name.rfind(".ploverdane", 0), 0u) << name << " stayed";
    EXPECT_EQ(run({L"check", set.native()}).status, 0u);
}

// The read-only attribute belongs to a file, not to a name: an IFO and BUP
// that are one file, and files that are also another set's, keep it on
// every name; a .bak that an earlier version left is never touched.
TEST_F(CliExe, ReadOnlyAttributesOfHardLinksAndBackups)
{
    {
        SCOPED_TRACE("the IFO and the BUP one file");
        const fs::path set = copySample("stale", "pair");
        ASSERT_TRUE(DeleteFileW((set / "VIDEO_TS.BUP").c_str()));
        ASSERT_TRUE(CreateHardLinkW((set / "VIDEO_TS.BUP").c_str(), (set / "VIDEO_TS.IFO").c_str(), nullptr));
        setReadOnly(set / "VIDEO_TS.IFO");
        const Outcome fix = run({L"fix", set.native()});
        ASSERT_EQ(fix.status, 0u) << fix.err;
        EXPECT_TRUE(isReadOnly(set / "VIDEO_TS.IFO"));
        EXPECT_TRUE(isReadOnly(set / "VIDEO_TS.BUP"));
        EXPECT_EQ(run({L"check", set.native()}).status, 0u);
    }
    {
        SCOPED_TRACE("files that are also another set's");
        const fs::path set = copySample("stale", "first");
        const fs::path other = work_ / "second";
        fs::create_directories(other);
        for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"}) {
            ASSERT_TRUE(CreateHardLinkW((other / name).c_str(), (set / name).c_str(), nullptr));
            setReadOnly(set / name);
        }
        const auto before = snapshot(other);
        const Outcome fix = run({L"fix", set.native()});
        ASSERT_EQ(fix.status, 0u) << fix.err;
        EXPECT_EQ(snapshot(other), before);
        EXPECT_TRUE(isReadOnly(set / "VIDEO_TS.IFO"));
        EXPECT_TRUE(isReadOnly(set / "VIDEO_TS.BUP"));
    }
    {
        SCOPED_TRACE("an older read-only backup");
        const fs::path set = copySample("stale", "backups");
        std::ofstream(set / "VIDEO_TS.IFO.bak") << "an older backup";
        setReadOnly(set / "VIDEO_TS.IFO.bak");
        setReadOnly(set / "VIDEO_TS.IFO");
        setReadOnly(set / "VIDEO_TS.BUP");
        const std::string oldContent = readWhole(set / "VIDEO_TS.IFO");
        const Outcome fix = run({L"fix", L"--backup", set.native()});
        ASSERT_EQ(fix.status, 0u) << fix.err;
        EXPECT_EQ(readWhole(set / "VIDEO_TS.IFO.bak"), "an older backup");
        EXPECT_TRUE(isReadOnly(set / "VIDEO_TS.IFO.bak"));
        EXPECT_FALSE(fs::exists(set / "VIDEO_TS.BUP.bak"));
        EXPECT_TRUE(isReadOnly(set / "VIDEO_TS.IFO"));
        std::vector<fs::path> backups;
        for (const auto& entry : fs::directory_iterator(work_))
            if (entry.path().filename().u8string().rfind("backups.ploverdane-backup-", 0) == 0)
                backups.push_back(entry.path());
        ASSERT_EQ(backups.size(), 1u);
        EXPECT_EQ(readWhole(backups[0] / "VIDEO_TS.IFO"), oldContent);
    }
}

// Takes the mutex and ends without letting go of it.
DWORD WINAPI takeAndEnd(void* mutex) { return WaitForSingleObject(static_cast<HANDLE>(mutex), INFINITE); }

// The lock is a mutex named after the folder's volume serial number and
// file ID; a second fix finds it taken and changes nothing. Nothing of it
// is ever written into the folder. One whose owner ended without letting go
// (here a thread, as for a process that crashed) is the next fix's.
TEST_F(CliExe, ASecondFixFindsTheFolderLocked)
{
    const fs::path set = copySample("stale");
    const auto before = snapshot(set);
    HANDLE folder =
        CreateFileW(set.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(folder, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(folder, &info));
    CloseHandle(folder);
    wchar_t name[96];
    std::swprintf(name, 96, L"Local\\ploverdane-fix-%016llx-%016llx",
                  static_cast<unsigned long long>(info.dwVolumeSerialNumber),
                  (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
    HANDLE fixLock = CreateMutexW(nullptr, TRUE, name);
    ASSERT_NE(fixLock, nullptr);
    const Outcome second = run({L"fix", set.native()});
    EXPECT_EQ(second.status, 2u);
    EXPECT_NE(second.err.find("another ploverdane fix is working on this folder"), std::string::npos) << second.err;
    EXPECT_EQ(snapshot(set), before);
    ReleaseMutex(fixLock);

    HANDLE owner = CreateThread(nullptr, 0, takeAndEnd, fixLock, 0, nullptr);
    ASSERT_NE(owner, nullptr);
    ASSERT_EQ(WaitForSingleObject(owner, INFINITE), WAIT_OBJECT_0);
    DWORD ownerResult = 0;
    GetExitCodeThread(owner, &ownerResult);
    ASSERT_EQ(ownerResult, WAIT_OBJECT_0) << "the thread took the mutex and ended holding it";
    CloseHandle(owner);
    const Outcome afterCrash = run({L"fix", set.native()});
    EXPECT_EQ(afterCrash.status, 0u) << afterCrash.err;
    CloseHandle(fixLock);
}

TEST_F(CliExe, StaleTemporaryFilesOfOtherRunsAreRemoved)
{
    const fs::path set = copySample("stale");
    std::ofstream(set / ".ploverdane-4000000-abcdef") << "left by a run that was killed";
    // As a copy made read-only for its step is left by a run killed before it.
    setReadOnly(set / ".ploverdane-4000000-abcdef");
    ASSERT_EQ(run({L"fix", set.native()}).status, 0u);
    EXPECT_FALSE(fs::exists(set / ".ploverdane-4000000-abcdef"));
}

// The library's report has a name in %TEMP% while a run lasts; a run that
// was killed leaves it, and the next run removes it, never one of a run
// that is still going.
TEST_F(CliExe, PrivateReportsOfRunsThatAreGoneAreRemovedAtStart)
{
    wchar_t buffer[MAX_PATH + 1];
    const fs::path temp(std::wstring(buffer, GetTempPathW(MAX_PATH + 1, buffer)));
    const fs::path gone = temp / "ploverdane-log-4000000-abcdef";
    const fs::path running = temp / ("ploverdane-log-" + std::to_string(GetCurrentProcessId()) + "-abcdef");
    std::ofstream(gone) << "left by a run that was killed";
    std::ofstream(running) << "a run still going";
    const fs::path set = copySample("stale");
    const Outcome check = run({L"check", set.native()});
    EXPECT_EQ(check.status, 1u) << check.err;
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::exists(running));
    std::error_code ignored;
    fs::remove(gone, ignored);
    fs::remove(running, ignored);
}

// A full %TEMP% cuts the library's report short without a word from the
// library; the error line names the folder as the cause.
TEST_F(CliExe, AFullTemporaryFolderIsNamedAsTheCause)
{
    const char* full = std::getenv("PLOVERDANE_TEST_FULL_FOLDER");
    if (full == nullptr) GTEST_SKIP() << "needs a full file system, which with-wine-drive.sh mounts as root";
    const fs::path set = copySample("stale");
    const std::wstring folder = fs::u8path(full).native();
    wchar_t before[MAX_PATH + 1] = {};
    ASSERT_GT(GetEnvironmentVariableW(L"TMP", before, MAX_PATH + 1), 0u);
    ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", folder.c_str()));
    const Outcome check = run({L"check", set.native()});
    SetEnvironmentVariableW(L"TMP", before);
    EXPECT_EQ(check.status, 2u) << check.out;
    EXPECT_NE(check.err.find("the library's report of the run was cut short: no space left in %TEMP% (" +
                             std::string(full) + ")"),
              std::string::npos)
        << check.err;
}

// `check --log out.txt DIR > out.txt`: the file standard output is sent to
// gets the report as a stream, then the screen; with --json it is refused.
TEST_F(CliExe, TheFileStandardOutputIsSentToIsWrittenAsAStream)
{
    const fs::path set = copySample("stale");
    const fs::path out = work_ / "stdout.txt"; // where run() sends standard output
    const Outcome check = run({L"check", L"--log", out.native(), set.native()});
    EXPECT_EQ(check.status, 1u) << check.err;
    EXPECT_EQ(check.out.rfind("BEGIN Ploverdane", 0), 0u) << check.out;
    const size_t end = check.out.find("END Ploverdane"), screen = check.out.find("Checked ");
    EXPECT_NE(end, std::string::npos);
    EXPECT_NE(screen, std::string::npos);
    EXPECT_LT(end, screen);
    const Outcome json = run({L"check", L"--json", L"--log", out.native(), set.native()});
    EXPECT_EQ(json.status, 2u);
    EXPECT_NE(json.err.find("(standard output) cannot go together"), std::string::npos) << json.err;
}

// A reader that has closed its pipe (check X | head -n 2) ends a run that
// changes nothing quietly, with the verdict's status; a fix says that its
// report is lost.
TEST_F(CliExe, AClosedPipeEndsACheckQuietly)
{
    const fs::path set = copySample("stale");
    const struct {
        std::vector<std::wstring> arguments;
        DWORD status;
        const char* err; // in the error output, or nothing there
    } cases[] = {
        {{L"check", set.native()}, 1, nullptr},
        {{L"check", L"--json", set.native()}, 1, nullptr},
        {{L"--help"}, 0, nullptr},
        {{L"fix", set.native()}, 2, "the set was fixed, only the report is lost"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.arguments[0] + L" " + c.arguments.back()));
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE reader = nullptr, writer = nullptr;
        ASSERT_TRUE(CreatePipe(&reader, &writer, &inherit, 0));
        CloseHandle(reader);
        std::wstring line;
        for (const std::wstring& argument : c.arguments) line += L" " + commandLineWord(argument);
        const Outcome outcome = runLine(line, writer);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        if (c.err == nullptr) EXPECT_EQ(outcome.err, "");
        else EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
    }
}

TEST_F(CliExe, TheLogCopyGoesOutsideTheSetOnly)
{
    const fs::path set = copySample("stale");
    const fs::path report = work_ / fs::u8path(u8"r\u00e9port.txt");
    const Outcome check = run({L"check", L"--log", report.native(), set.native()});
    EXPECT_EQ(check.status, 1u) << check.err;
    EXPECT_FALSE(readWhole(report).empty());
    const auto before = snapshot(set);
    const Outcome inside = run({L"check", L"--log", (set / L"report.txt").native(), set.native()});
    EXPECT_EQ(inside.status, 2u);
    EXPECT_NE(inside.err.find("names a place inside the set's folder"), std::string::npos) << inside.err;
    EXPECT_EQ(snapshot(set), before);
}

// A read-only report file is its owner's "do not change": refused before
// the run, left as it was.
TEST_F(CliExe, AReadOnlyLogFileIsRefusedAndKept)
{
    const fs::path set = copySample("stale");
    const fs::path report = work_ / "kept.txt";
    std::ofstream(report, std::ios::binary) << "an earlier report\n";
    setReadOnly(report);
    const Outcome check = run({L"check", L"--log", report.native(), set.native()});
    EXPECT_EQ(check.status, 2u);
    EXPECT_NE(check.err.find("cannot write the report file (--log): it is read-only"), std::string::npos) << check.err;
    EXPECT_EQ(check.out, "");
    EXPECT_EQ(readWhole(report), "an earlier report\n");
    EXPECT_TRUE(isReadOnly(report));
}

// Folders past MAX_PATH: a 300-character path as typed, and the same with
// the "\\?\" prefix. The library opens the files by their short form.
TEST_F(CliExe, PathsOfThreeHundredCharacters)
{
    std::wstring folder = extended(work_);
    while (folder.size() - 4 + std::wstring(L"\\VIDEO_TS").size() < 300) folder += L"\\" + std::wstring(60, L'x');
    const std::wstring set = copySampleInto(folder, "stale");
    const std::wstring typed = set.substr(4);
    ASSERT_GE(typed.size(), 300u);
    for (const std::wstring& dir : {typed, set}) {
        SCOPED_TRACE(utf8(dir));
        const Outcome before = run({L"check", dir});
        EXPECT_NE(before.out.find("Checked " + utf8(typed)), std::string::npos) << before.out << before.err;
        const Outcome fix = run({L"fix", dir});
        expectCheckFixCheck(before, fix, run({L"check", dir}));
        // Stale again for the next spelling.
        ASSERT_TRUE(CopyFileW((samples_ / "stale" / "VIDEO_TS" / "VIDEO_TS.IFO").c_str(),
                              (set + L"\\VIDEO_TS.IFO").c_str(), FALSE));
        ASSERT_TRUE(CopyFileW((samples_ / "stale" / "VIDEO_TS" / "VIDEO_TS.BUP").c_str(),
                              (set + L"\\VIDEO_TS.BUP").c_str(), FALSE));
    }
}

// Where not even the short form fits in MAX_PATH, the C runtime the library
// opens its files with cannot take the name (unless Windows has long paths
// enabled): said before anything is read.
// What the error line says of a file's size is measured at any length too.
TEST_F(CliExe, SizesInErrorLinesUnderAPathOfThreeHundredCharacters)
{
    const struct {
        const char* why;
        const wchar_t* file;
        LONGLONG size; // -1: one sector longer
        std::string said;
    } cases[] = {
        {"an empty IFO", L"VIDEO_TS.IFO", 0, "VIDEO_TS.IFO is empty (0 bytes)"},
        {"an IFO a sector longer than its BUP", L"VTS_01_0.IFO", -1, "; VTS_01_0.IFO is "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::wstring folder = extended(work_) + L"\\" + std::wstring(c.file).substr(0, 8);
        while (folder.size() - 4 + std::wstring(L"\\VIDEO_TS").size() < 300) folder += L"\\" + std::wstring(60, L'y');
        const std::wstring set = copySampleInto(folder, "stale");
        HANDLE file = CreateFileW((set + L"\\" + c.file).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        LARGE_INTEGER size{};
        ASSERT_TRUE(GetFileSizeEx(file, &size));
        size.QuadPart = c.size < 0 ? size.QuadPart + 2048 : c.size;
        const bool resized = SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
        CloseHandle(file);
        ASSERT_TRUE(resized);

        const Outcome check = run({L"check", set.substr(4)});
        EXPECT_EQ(check.status, 2u) << check.out;
        EXPECT_NE(check.err.find(c.said), std::string::npos) << check.err;
        if (c.size < 0) {
            EXPECT_NE(check.err.find(", VTS_01_0.BUP "), std::string::npos) << check.err;
        }
    }
}

TEST_F(CliExe, APathTooLongForTheLibrarySaysSo)
{
    std::wstring folder = extended(work_);
    while (folder.size() < 300) folder += L"\\abcdefgh";
    const std::wstring set = copySampleInto(folder, "stale");
    using Query = BOOLEAN(WINAPI*)();
    const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlAreLongPathsEnabled")));
    const bool longPathsEnabled = query != nullptr && query();
    const Outcome fix = run({L"fix", set.substr(4)});
    if (longPathsEnabled) {
        EXPECT_EQ(fix.status, 0u) << fix.err;
        return;
    }
    EXPECT_EQ(fix.status, 2u);
    EXPECT_NE(fix.err.find("the path is longer than Windows allows here ("), std::string::npos) << fix.err;
    EXPECT_NE(fix.err.find(" characters)"), std::string::npos) << fix.err;
    EXPECT_EQ(namesIn(set), namesIn(extended(samples_ / "stale" / "VIDEO_TS"))) << "the fix made or left a file";
}

// --log and PLOVERDANE_LOG with "\\?\" and "//?/" before the path, for a new
// file and over an old one.
TEST_F(CliExe, ReportPathsWithTheExtendedPrefix)
{
    const fs::path set = copySample("stale");
    std::wstring slashed = work_.native();
    for (wchar_t& c : slashed) c = c == L'\\' ? L'/' : c;
    const struct {
        std::wstring named;
        fs::path written;
    } cases[] = {
        {extended(work_ / "backslashed.txt"), work_ / "backslashed.txt"},
        {L"//?/" + slashed + L"/slashed.txt", work_ / "slashed.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.named));
        for (int time = 0; time < 2; ++time) {
            const Outcome check = run({L"check", L"--log", c.named, set.native()});
            EXPECT_EQ(check.status, 1u) << check.err;
            EXPECT_NE(readWhole(c.written).find("VIDEO_TS.IFO"), std::string::npos);
        }
    }
    const fs::path fromVariable = work_ / "variable.txt";
    ASSERT_TRUE(SetEnvironmentVariableW(L"PLOVERDANE_LOG", extended(fromVariable).c_str()));
    const Outcome check = run({L"check", L"--quiet", set.native()});
    SetEnvironmentVariableW(L"PLOVERDANE_LOG", nullptr);
    EXPECT_EQ(check.status, 1u) << check.err;
    EXPECT_NE(readWhole(fromVariable).find("VIDEO_TS.IFO"), std::string::npos);
}

// A drive letter of its own for a folder (what subst makes; the script
// with-wine-drive.sh gives one): "P:" is the current folder of drive P, as
// in cmd, "P:." the same, "P:\" its root.
TEST_F(CliExe, DriveRootsAndTheCurrentFolderOfADrive)
{
    const wchar_t* drive = _wgetenv(L"PLOVERDANE_TEST_DRIVE");
    if (drive == nullptr) GTEST_SKIP() << "no drive of the test's own: run it through tests/windows/with-wine-drive.sh";
    const std::wstring P = drive;
    const std::string p = utf8(P);
    const fs::path set = fs::path(P + L"\\disc\\VIDEO_TS");
    fs::create_directories(set);
    fs::copy(samples_ / "stale" / "VIDEO_TS", set);
    // cmd keeps the current folder of each drive in "=P:".
    ASSERT_TRUE(SetEnvironmentVariableW((L"=" + P).c_str(), (P + L"\\disc").c_str()));
    const std::string shown = p + "\\disc\\VIDEO_TS";
    const struct {
        std::wstring dir;
        bool holdsTheSet;
    } cases[] = {{P, true},
                 {P + L".", true},
                 {P + L"\\disc", true},
                 {P + L"\\disc\\VIDEO_TS\\", true},
                 {P + L"/disc/VIDEO_TS/", true},
                 {P + L"\\", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.dir));
        const Outcome check = run({L"check", c.dir});
        if (!c.holdsTheSet) {
            // The root holds no set, only the folder "disc".
            EXPECT_EQ(check.status, 2u);
            EXPECT_NE(check.err.find("neither a VIDEO_TS folder nor a folder that holds one"), std::string::npos)
                << check.err;
            continue;
        }
        EXPECT_EQ(check.status, 1u) << check.err;
        EXPECT_NE(check.out.find("Checked " + shown + "\r\n"), std::string::npos) << check.out;
    }
    // Explorer hands a dropped drive over as "P:\", which arrives as P:";
    // typed before an option, the quote is the option's.
    const Outcome dropped = runLine(L" \"" + P + L"\\\"");
    EXPECT_EQ(dropped.status, 2u);
    EXPECT_EQ(dropped.err, run({L"check", P + L"\\"}).err);
    const Outcome typed = runLine(L" fix \"" + P + L"\\\" --backup");
    EXPECT_EQ(typed.status, 2u);
    EXPECT_NE(typed.err.find("probably meant \"" + p + "\\\" followed by --backup (double the backslash)"),
              std::string::npos)
        << typed.err;
    const Outcome json = run({L"check", L"--json", P});
    EXPECT_NE(json.out.find("\"folder\": \"" + p + "\\\\disc\\\\VIDEO_TS\""), std::string::npos) << json.out;
    EXPECT_EQ(run({L"fix", P}).status, 0u);
    EXPECT_EQ(run({L"check", P}).status, 0u);
    SetEnvironmentVariableW((L"=" + P).c_str(), nullptr);
    removeTree(extended(fs::path(P + L"\\disc")));
}

// What cmd hands over for "...\My Disc\" (the \" keeps the quote) and a
// name with a trailing space: refused, with the path received and the one
// probably meant, before anything is read.
TEST_F(CliExe, ArgumentTrapsSayWhatWasProbablyMeant)
{
    const fs::path set = copySample("stale", "My Disc");
    const std::wstring folder = (work_ / "My Disc").native();
    const auto before = snapshot(set);
    const struct {
        std::wstring typed;
        std::string received;
    } cases[] = {
        {L" check \"" + folder + L"\\\"", utf8(folder) + "\""},
        {L" fix \"" + folder + L"\\\" --backup", utf8(folder) + "\" --backup"},
        {L" check \"" + folder + L" \"", "\"" + utf8(folder) + " \""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.typed));
        const Outcome outcome = runLine(c.typed);
        EXPECT_EQ(outcome.status, 2u);
        EXPECT_NE(outcome.err.find("received the folder " + c.received), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("probably meant \"" + utf8(folder) + "\""), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("(error 102, CLI_OPTIONS)"), std::string::npos) << outcome.err;
    }
    EXPECT_EQ(snapshot(set), before);
}

// "/?", "-?", "/h" and "/help" (in any case) are the help; any other
// argument that starts with "/" is a path. A folder alone means check: what
// Explorer hands over for a folder dropped on the program; a file of the
// set dropped instead is named as such, with its folder.
TEST_F(CliExe, HelpByWindowsConventionAndAFolderAlone)
{
    for (const wchar_t* asked : {L"/?", L"check /?", L"-?", L"/h", L"/help", L"fix /HELP", L"/H"}) {
        const Outcome help = runLine(std::wstring(L" ") + asked);
        EXPECT_EQ(help.status, 0u) << help.err;
        EXPECT_NE(help.out.find("Usage: ploverdane"), std::string::npos) << help.out;
    }
    EXPECT_NE(run({L"check", L"--help"}).out.find("(- for standard output; default: %PLOVERDANE_LOG%)"),
              std::string::npos);
    const Outcome path = run({L"/ploverdane-no-such-folder"});
    EXPECT_EQ(path.status, 2u);
    EXPECT_NE(path.err.find("no such folder"), std::string::npos) << path.err;
    const fs::path set = copySample("stale");
    const Outcome alone = run({set.native()});
    EXPECT_EQ(alone.status, 1u) << alone.err;
    EXPECT_NE(alone.out.find("Checked " + utf8(set.native())), std::string::npos) << alone.out;
    const Outcome file = run({(set / "VIDEO_TS.IFO").native()});
    EXPECT_EQ(file.status, 2u);
    EXPECT_NE(file.err.find("VIDEO_TS.IFO is a file of a DVD-Video set, not a folder: name the folder that holds it, "
                            "ploverdane check \"" +
                            utf8(set.native()) + "\""),
              std::string::npos)
        << file.err;
}

// Started by Explorer, alone on a console of its own, the program keeps the
// window open until a key is pressed.
TEST_F(CliExe, AloneOnItsConsoleItWaitsForAKey)
{
    const fs::path set = copySample("stale");
    std::wstring line = commandLineWord(exe_.native()) + L" " + commandLineWord(set.native());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                               &startup, &process));
    CloseHandle(process.hThread);
    FreeConsole();
    bool attached = false;
    for (int i = 0; i < 600 && !(attached = AttachConsole(process.dwProcessId)); ++i)
        if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) break;
    HANDLE screen = attached ? CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr)
                             : INVALID_HANDLE_VALUE;
    DWORD mode = 0;
    if (!GetConsoleMode(screen, &mode)) {
        WaitForSingleObject(process.hProcess, 60000);
        CloseHandle(process.hProcess);
        GTEST_SKIP() << "the new console has no screen buffer: wine without a display gives a console made with "
                        "CREATE_NEW_CONSOLE no input or output (a program there sees no console, and so never "
                        "waits); tests/windows/console-wait.sh checks the wait on a pseudo-terminal instead";
    }
    HANDLE keyboard = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    std::wstring shown;
    for (int i = 0; i < 600 && shown.find(L"Press any key") == std::wstring::npos; ++i) {
        Sleep(100);
        std::wstring cells(8000, L' ');
        DWORD got = 0;
        ReadConsoleOutputCharacterW(screen, cells.data(), static_cast<DWORD>(cells.size()), COORD{0, 0}, &got);
        shown = cells.substr(0, got);
    }
    ASSERT_NE(shown.find(L"Press any key"), std::wstring::npos) << utf8(shown);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "it did not wait";
    INPUT_RECORD key{};
    key.EventType = KEY_EVENT;
    key.Event.KeyEvent.bKeyDown = TRUE;
    key.Event.KeyEvent.wRepeatCount = 1;
    key.Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
    key.Event.KeyEvent.uChar.UnicodeChar = L' ';
    DWORD written = 0;
    EXPECT_TRUE(WriteConsoleInputW(keyboard, &key, 1, &written));
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    EXPECT_EQ(status, 1u);
    CloseHandle(keyboard);
    CloseHandle(screen);
    FreeConsole();
    CloseHandle(process.hProcess);
}

// %TEMP% of the runs started while it lives: a folder of the test's own,
// which no run of another test or suite shares.
class TemporaryFolderOfRuns {
public:
    explicit TemporaryFolderOfRuns(const fs::path& folder) : folder_(folder)
    {
        fs::create_directories(folder_);
        wchar_t before[MAX_PATH + 1] = {};
        const DWORD length = GetEnvironmentVariableW(L"TMP", before, MAX_PATH + 1);
        if (length > 0 && length <= MAX_PATH) before_ = std::wstring(before, length);
        SetEnvironmentVariableW(L"TMP", folder_.c_str());
    }
    ~TemporaryFolderOfRuns() { SetEnvironmentVariableW(L"TMP", before_ ? before_->c_str() : nullptr); }
    TemporaryFolderOfRuns(const TemporaryFolderOfRuns&) = delete;
    TemporaryFolderOfRuns& operator=(const TemporaryFolderOfRuns&) = delete;

    // The names in it.
    std::vector<std::string> names() const
    {
        std::vector<std::string> all;
        for (const auto& entry : fs::directory_iterator(folder_)) all.push_back(utf8(entry.path().filename().native()));
        std::sort(all.begin(), all.end());
        return all;
    }

private:
    fs::path folder_;
    std::optional<std::wstring> before_;
};

// This machine's name as a run's owner mark carries it.
std::string markedMachineName()
{
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = sizeof name;
    EXPECT_TRUE(GetComputerNameA(name, &length));
    std::string marked(name, length);
    for (char& c : marked)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.')) c = '_';
    return marked;
}

} // namespace

// Images that genisoimage made of the samples before the test (the
// cli_exe_images fixture): one that plays, one in name order.
TEST_F(CliExe, ChecksADiscImageAndRefusesToFixIt)
{
    const fs::path images = fs::absolute(PLOVERDANE_IMAGES_DIR);
    const fs::path plays = work_ / "disc.iso", nameOrder = work_ / "name order.iso";
    fs::copy_file(images / "consistent.iso", plays);
    fs::copy_file(images / "stale-name-order.iso", nameOrder);
    const std::string before = readWhole(plays);
    const TemporaryFolderOfRuns temp(work_ / "temp");

    const Outcome check = run({L"check", plays.native()});
    EXPECT_EQ(check.status, 0u) << check.out << check.err;
    EXPECT_NE(check.out.find("The image plays."), std::string::npos) << check.out;
    const Outcome json = run({L"check", L"--json", plays.native()});
    EXPECT_EQ(json.status, 0u);
    EXPECT_NE(json.out.find("\"image\": "), std::string::npos) << json.out;
    EXPECT_EQ(json.out.find("\"folder\": "), std::string::npos) << json.out;

    const Outcome stale = run({L"check", nameOrder.native()});
    EXPECT_EQ(stale.status, 1u) << stale.out << stale.err;
    EXPECT_NE(stale.out.find("VTS_01_0.BUP lies before VTS_01_0.IFO"), std::string::npos) << stale.out;
    EXPECT_NE(stale.out.find("title 3 points at sector 129"), std::string::npos) << stale.out;

    const Outcome fix = run({L"fix", plays.native()});
    EXPECT_EQ(fix.status, 2u);
    EXPECT_NE(fix.err.find("fix the VIDEO_TS folder the image was made from, then build the image again"),
              std::string::npos)
        << fix.err;
    EXPECT_EQ(readWhole(plays), before);
    // The private folder of each run, and the library's report, are gone.
    EXPECT_EQ(temp.names(), std::vector<std::string>{});
}

// A check of an image keeps the set's files in a private folder in %TEMP%;
// a kill leaves it behind, and the next such run removes it (named as this
// version or an earlier one names it), never the folder of a run still going.
TEST_F(CliExe, PrivateFoldersOfImageChecksThatAreGoneAreRemoved)
{
    const fs::path image = work_ / "disc.iso";
    fs::copy_file(fs::absolute(PLOVERDANE_IMAGES_DIR) / "consistent.iso", image);
    const TemporaryFolderOfRuns temp(work_ / "temp");
    const std::string machine = markedMachineName();
    // A mark without a start time (0) is told by the process id alone.
    const std::string running = "ploverdane-image-" + machine + "-" + std::to_string(GetCurrentProcessId()) + "-0-0";
    const std::vector<std::string> gone = {"ploverdane-image-" + machine + "-4000000-1-0", "ploverdane-4000000-0"};
    for (const std::string& name : {gone[0], gone[1], running}) {
        fs::create_directories(work_ / "temp" / name);
        std::ofstream(work_ / "temp" / name / "f0") << "a file of the set";
    }
    const Outcome check = run({L"check", image.native()});
    EXPECT_EQ(check.status, 0u) << check.out << check.err;
    EXPECT_EQ(temp.names(), std::vector<std::string>{running});
    EXPECT_TRUE(fs::exists(work_ / "temp" / running / "f0"));
}
