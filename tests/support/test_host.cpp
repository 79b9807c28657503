/*
 * Acts out the host side of a run for tests: it presents a folder of DVD files through the file,
 * group and storage callbacks and logs the calls it gets. The constructor scans the folder once
 * and builds the groups, which keep plain pointers to files the host owns. Many callbacks first
 * ask the host whether the test has planted an answer for their nth call, so failures can be
 * staged at an exact point. Replacement content is captured when it is handed in, and reaches the
 * folder only through commitReplacements().
 */
#include "support/test_host.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/platform.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace ploverdane_test {
namespace {

std::string upper(std::string text)
{
    // The unsigned char parameter matters: toupper is undefined for the negative values a plain
    // char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<unsigned char> readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Title set 1 with file 0 and "IFO" gives VTS_01_0.IFO; file 10 with "VOB" gives VTS_01_10.VOB,
// since only the set number is padded.
std::string vtsName(int titleSet, int file, const char* extension)
{
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02d_%d.%s", titleSet, file, extension);
    return name;
}

} // namespace

// ---- TestFile ------------------------------------------------------------

TestFile::TestFile(TestHost& host, std::string label, fs::path path)
    : name(path.string()), host_(host), label_(std::move(label)), path_(std::move(path))
{
}

// Answers a null buffer with the size needed, and a real one with the same number after filling
// it. An existing path of 8 characters gives 9, counting the terminator; a missing file gives 0.
int32_t TestFile::GetName(char* buffer, int32_t bufferSize)
{
    const bool exists = fs::exists(path_);
    const int32_t size = exists ? static_cast<int32_t>(name.size() + 1) : 0;
    const std::string kind = buffer == nullptr ? "Size" : "Fetch";
    int32_t answer = size;
    // Size queries and fetches are counted apart, but over all files together, as the key holds no
    // label. A planted answer changes the return value only; the buffer is still filled.
    host_.overridden("GetName" + kind, answer);
    if (buffer != nullptr && bufferSize > 0) {
        // With terminateName off the rest of the buffer is filled with 'x' instead of zeros, so a
        // caller that relies on a terminator reads on into visible junk.
        std::memset(buffer, terminateName ? 0 : 'x', static_cast<size_t>(bufferSize));
        std::memcpy(buffer, name.data(), std::min<size_t>(name.size(), static_cast<size_t>(bufferSize)));
        // A name that does not fit loses its last copied byte to the terminator: 8 characters into
        // a 4-byte buffer leave 3.
        if (terminateName) buffer[std::min<size_t>(name.size(), static_cast<size_t>(bufferSize) - 1)] = '\0';
    }
    host_.record("GetName(" + label_ + "," + (buffer ? "buffer," + std::to_string(bufferSize) : "null,0") +
                 ")=" + std::to_string(answer));
    return answer;
}

void TestFile::NotifyResult(uint32_t success)
{
    host_.record("NotifyResult(" + label_ + "," + std::to_string(success) + ")");
    host_.notify(label_, success);
}

int32_t TestFile::ReplaceWithFile(const char* tempFileName)
{
    host_.record("ReplaceWithFile(" + label_ + ")");
    // The content is read now, because the temporary file may be gone by the time a test looks at
    // it. This happens even when a failure is planted below.
    host_.replaced({label_, tempFileName, readBytes(tempFileName)});
    int32_t value = 0;
    host_.overridden("ReplaceWithFile", value);
    return value;
}

int32_t TestFile::ReplaceWithBuffer(void* buffer)
{
    host_.record("ReplaceWithBuffer(" + label_ + ")");
    // The host captures the buffer's content and marks it as handed over, whatever answer is
    // planted below.
    host_.handOver(buffer, label_);
    int32_t value = 0;
    host_.overridden("ReplaceWithBuffer", value);
    return value;
}

// ---- groups --------------------------------------------------------------

FileSource* TestVmgGroup::GetIfo()
{
    host_.record("VMG.GetIfo");
    return host_.handsOutNone("VMG.GetIfo") ? nullptr : ifo;
}

// Answers from the scanned file alone, so a test can have this say yes while GetMenuVob hands out
// null.
uint8_t TestVmgGroup::HasMenuVob()
{
    host_.record("VMG.HasMenuVob");
    return menuVob != nullptr;
}

FileSource* TestVmgGroup::GetMenuVob()
{
    host_.record("VMG.GetMenuVob");
    return host_.handsOutNone("VMG.GetMenuVob") ? nullptr : menuVob;
}

FileSource* TestVmgGroup::GetBup()
{
    host_.record("VMG.GetBup");
    return host_.handsOutNone("VMG.GetBup") ? nullptr : bup;
}

uint32_t TestVtsGroup::GetFlags()
{
    host_.record("VTS" + std::to_string(number_) + ".GetFlags");
    return flags;
}

FileSource* TestVtsGroup::GetIfo()
{
    const std::string operation = "VTS" + std::to_string(number_) + ".GetIfo";
    host_.record(operation);
    return host_.handsOutNone(operation) ? nullptr : ifo;
}

uint8_t TestVtsGroup::HasMenuVob()
{
    host_.record("VTS" + std::to_string(number_) + ".HasMenuVob");
    return menuVob != nullptr;
}

FileSource* TestVtsGroup::GetMenuVob()
{
    const std::string operation = "VTS" + std::to_string(number_) + ".GetMenuVob";
    host_.record(operation);
    return host_.handsOutNone(operation) ? nullptr : menuVob;
}

FileSource* TestVtsGroup::GetBup()
{
    const std::string operation = "VTS" + std::to_string(number_) + ".GetBup";
    host_.record(operation);
    return host_.handsOutNone(operation) ? nullptr : bup;
}

uint32_t TestVtsGroup::GetTitleVobCount()
{
    host_.record("VTS" + std::to_string(number_) + ".GetTitleVobCount");
    return titleVobCount;
}

FileSource* TestVtsGroup::GetTitleVob(uint32_t index)
{
    host_.record("VTS" + std::to_string(number_) + ".GetTitleVob(" + std::to_string(index) + ")");
    // The key leaves out the index, so a planted null counts the calls for this title set, not the
    // VOB number.
    if (host_.handsOutNone("VTS" + std::to_string(number_) + ".GetTitleVob")) return nullptr;
    if (index < titleVobs.size()) return titleVobs[index];
    // Beyond the files found: a source whose file does not exist.
    return host_.makeFile(vtsName(number_, static_cast<int>(index) + 1, "VOB"),
                          fs::path("/nonexistent") / vtsName(number_, static_cast<int>(index) + 1, "VOB"));
}

// ---- TestHost ------------------------------------------------------------

TestHost::TestHost(const fs::path& folder, HostOptions options) : folder_(folder), options_(std::move(options))
{
    tempDir_ = options_.tempDir.empty() ? folder_ / ".tmp" : options_.tempDir;
    // Must exist before the run, and tempFilesLeft() iterates over it. The default sits inside the
    // scanned folder, but as a directory it is passed over by the scan.
    fs::create_directories(tempDir_);
    scanFolder();
}

TestHost::~TestHost()
{
    // Handed-over buffers are still in this map, so they are released here too.
    for (auto& entry : liveBuffers_) std::free(entry.first);
}

TestFile* TestHost::makeFile(const std::string& label, const fs::path& path)
{
    // Each file is held by its own unique_ptr, so the pointers given to the groups stay valid
    // while the list grows.
    files_.push_back(std::make_unique<TestFile>(*this, label, path));
    return files_.back().get();
}

void TestHost::scanFolder()
{
    // Keyed in upper case so that a set with lower-case names is found as well, while the path
    // keeps the spelling on disk.
    std::map<std::string, fs::path> found; // upper-case name -> path
    for (const auto& entry : fs::directory_iterator(folder_))
        if (entry.is_regular_file()) found[upper(entry.path().filename().string())] = entry.path();
    // Never null: a missing IFO or BUP becomes a source with a path where no file exists, and its
    // GetName answers 0.
    auto fileFor = [&](const std::string& name) -> TestFile* {
        auto it = found.find(name);
        return makeFile(name, it != found.end() ? it->second : folder_ / name);
    };
    // Null for a missing file, which is how the groups know there is no menu VOB.
    auto existing = [&](const std::string& name) -> TestFile* { return found.count(name) ? fileFor(name) : nullptr; };

    vmg_ = std::make_unique<TestVmgGroup>(*this);
    vmg_->ifo = fileFor("VIDEO_TS.IFO");
    vmg_->bup = fileFor("VIDEO_TS.BUP");
    vmg_->menuVob = existing("VIDEO_TS.VOB");

    int highest = 0;
    // The highest number with an IFO or a BUP counts, so gaps are kept: sets 1 and 3 give 3, and
    // set 2 gets a group whose files are missing.
    for (int t = 1; t <= 99; ++t)
        if (found.count(vtsName(t, 0, "IFO")) || found.count(vtsName(t, 0, "BUP"))) highest = t;
    const int count = options_.titleSetCount >= 0 ? static_cast<int>(options_.titleSetCount) : highest;
    // Groups are built for the larger of the two numbers, so a reported count below the sets on
    // disk still leaves the others reachable by index.
    for (int t = 1; t <= std::max(count, highest); ++t) {
        if (options_.withoutGroup.count(t)) {
            // The null entry holds the place, so that title set t stays at index t - 1.
            titleSets_.push_back(nullptr);
            continue;
        }
        auto group = std::make_unique<TestVtsGroup>(*this, t);
        // Only the flag changes; files found in the folder are still attached to the group.
        group->flags = options_.notPresent.count(t) ? VTS_NOT_PRESENT : 0;
        group->ifo = fileFor(vtsName(t, 0, "IFO"));
        group->bup = fileFor(vtsName(t, 0, "BUP"));
        group->menuVob = existing(vtsName(t, 0, "VOB"));
        // Stops at the first gap: with VOBs 1, 2 and 4 on disk the group gets two. File 0 is the
        // menu VOB and is left out.
        for (int k = 1; found.count(vtsName(t, k, "VOB")); ++k)
            group->titleVobs.push_back(fileFor(vtsName(t, k, "VOB")));
        // A planted count may exceed the files found; GetTitleVob then makes up sources for the
        // indexes beyond them.
        auto vobCount = options_.titleVobCount.find(t);
        group->titleVobCount = vobCount != options_.titleVobCount.end()
            ? vobCount->second
            : static_cast<uint32_t>(group->titleVobs.size());
        titleSets_.push_back(std::move(group));
    }
}

VmgFileGroup* TestHost::GetVmgGroup()
{
    record("GetVmgGroup");
    return handsOutNone("GetVmgGroup") ? nullptr : vmg_.get();
}

uint32_t TestHost::GetTitleSetCount()
{
    int32_t answer = options_.titleSetCount >= 0 ? static_cast<int32_t>(options_.titleSetCount)
                                                 : static_cast<int32_t>(titleSets_.size());
    overridden("GetTitleSetCount", answer);
    record("GetTitleSetCount=" + std::to_string(static_cast<uint32_t>(answer)));
    // A planted negative answer comes out as a huge count: -1 becomes 4294967295.
    return static_cast<uint32_t>(answer);
}

// The index starts at 0, unlike vts(). Null means either past the end or a title set configured to
// have no group.
VtsFileGroup* TestHost::GetVtsGroup(uint32_t index)
{
    record("GetVtsGroup(" + std::to_string(index) + ")");
    return index < titleSets_.size() ? titleSets_[index].get() : nullptr;
}

uint32_t TestHost::GetFlags()
{
    record("GetFlags");
    return (options_.inMemory ? FILESET_IN_MEMORY : 0u) | options_.extraFlags;
}

int32_t TestHost::MakeTempFileName(char* buffer, int32_t bufferSize, int32_t fileSize)
{
    const std::string kind = buffer == nullptr ? "Size" : "Fetch";
    // Only the size query moves to a new name, so the fetch that follows returns the name that was
    // measured. The first pair gives copy-1.tmp.
    if (buffer == nullptr) ++tempCounter_;
    const std::string name = !tempNameOverride.empty()
        ? tempNameOverride
        : (tempDir_ / ("copy-" + std::to_string(tempCounter_) + ".tmp")).string();
    int32_t answer = buffer == nullptr ? static_cast<int32_t>(name.size() + 1) : 0;
    overridden("MakeTempFileName" + kind, answer);
    if (buffer != nullptr && bufferSize > 0) {
        std::memset(buffer, 0, static_cast<size_t>(bufferSize));
        // One byte is held back, so the zero fill above leaves a terminator even when the name is
        // cut.
        std::memcpy(buffer, name.data(), std::min<size_t>(name.size(), static_cast<size_t>(bufferSize) - 1));
    }
    record("MakeTempFileName(" + std::string(buffer ? "buffer," + std::to_string(bufferSize) : "null,0") + "," +
           std::to_string(fileSize) + ")=" + std::to_string(answer));
    return answer;
}

int32_t TestHost::AllocBuffer(void** buffer, int32_t size)
{
    int32_t answer = 0;
    // Only a negative planted answer counts as a failure; zero or a positive one is returned along
    // with a real buffer.
    const bool failed = overridden("AllocBuffer", answer) && answer < 0;
    // Read after overridden() has counted this call, so the first allocation is number 1.
    const int nth = count("AllocBuffer");
    record("AllocBuffer(" + std::to_string(size) + ")=" + std::to_string(answer));
    // Leaves the caller's pointer untouched. For the calls listed in allocWithoutBuffer_ this
    // happens even with a success answer.
    if (failed || allocWithoutBuffer_.count(nth)) return answer;
    // Filled with a pattern, so a copy that is not filled in shows.
    void* memory = std::malloc(static_cast<size_t>(size > 0 ? size : 1));
    // At least one byte is allocated, so a size of 0 still yields a distinct pointer to track.
    std::memset(memory, 0xA5, static_cast<size_t>(size > 0 ? size : 1));
    liveBuffers_[memory] = size;
    ++buffersAllocated_;
    *buffer = memory;
    return answer;
}

int32_t TestHost::FreeBuffer(void* buffer)
{
    int32_t answer = 0;
    overridden("FreeBuffer", answer);
    record("FreeBuffer=" + std::to_string(answer));
    auto it = liveBuffers_.find(buffer);
    // Such a buffer is logged but not freed. A handed-over one belongs to the host until its
    // destructor, and freeing it here would lead to a second free there.
    if (it == liveBuffers_.end() || handedOver_.count(buffer)) {
        record("FreeBuffer of an unknown or handed-over buffer");
        return answer;
    }
    std::free(buffer);
    liveBuffers_.erase(it);
    ++buffersFreed_;
    return answer;
}

void TestHost::handOver(void* buffer, const std::string& label)
{
    auto it = liveBuffers_.find(buffer);
    if (it == liveBuffers_.end()) {
        record("ReplaceWithBuffer of an unknown buffer");
        return;
    }
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    // The length is the size asked for at allocation, since the callback passes none.
    replaced({label, "", std::vector<unsigned char>(bytes, bytes + it->second)});
    // The entry stays in liveBuffers_, so the destructor frees the memory, while this set makes
    // FreeBuffer refuse it.
    handedOver_.insert(buffer);
    ++buffersHandedOver_;
}

void TestHost::commitReplacements()
{
    // Runs in the order of the list, and each write truncates, so the last of several replacements
    // for one file wins. Replacements whose label matches no file are skipped.
    for (const Replacement& replacement : replacements_) {
        auto file = std::find_if(files_.begin(), files_.end(),
                                 [&](const std::unique_ptr<TestFile>& f) { return f->label() == replacement.file; });
        if (file == files_.end()) continue;
        std::ofstream out((*file)->path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(replacement.content.data()),
                  static_cast<std::streamsize>(replacement.content.size()));
    }
}

// No counter is reset here, so in a second run on the same host the call numbers carry on from the
// first.
int32_t TestHost::run() { return Mirvalen(fileSet(), storage()); }

// Calls are numbered from 1: answer("GetNameFetch", 2, -1) makes the second fetch return -1.
// Planting the same call again replaces the value.
void TestHost::answer(const std::string& operation, int nth, int32_t value) { answers_[operation][nth] = value; }

bool TestHost::overridden(const std::string& operation, int32_t& value)
{
    // Counts the call even when nothing is planted, which is what keeps nth and count() right.
    // Without a match the value is left as the caller set it.
    const int nth = ++callCounts_[operation];
    auto op = answers_.find(operation);
    if (op == answers_.end()) return false;
    auto it = op->second.find(nth);
    if (it == op->second.end()) return false;
    value = it->second;
    return true;
}

bool TestHost::handsOutNone(const std::string& operation)
{
    // Uses counters of its own, so count() does not see these operations.
    const int nth = ++handOutCounts_[operation];
    auto op = noneAt_.find(operation);
    return op != noneAt_.end() && op->second.count(nth) != 0;
}

// Covers only operations that pass through overridden(); other names give 0.
int TestHost::count(const std::string& operation) const
{
    auto it = callCounts_.find(operation);
    return it == callCounts_.end() ? 0 : it->second;
}

void TestHost::notify(const std::string& label, uint32_t success)
{
    notified_.push_back(label + "=" + std::to_string(success));
}

std::vector<std::string> TestHost::notified() const { return notified_; }

// Bare names in directory order, which is unspecified; sort them before comparing more than one.
std::vector<std::string> TestHost::tempFilesLeft() const
{
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(tempDir_)) left.push_back(entry.path().filename().string());
    return left;
}

TestVtsGroup* TestHost::vts(int number)
{
    // The lower bound is checked first, as 0 or a negative number would wrap when cast to size_t.
    // A title set without a group also gives null.
    if (number < 1 || static_cast<size_t>(number) > titleSets_.size()) return nullptr;
    return titleSets_[static_cast<size_t>(number) - 1].get();
}

// ---- helpers -------------------------------------------------------------

std::map<std::string, std::string> snapshotFolder(const fs::path& folder)
{
    std::map<std::string, std::string> snapshot;
    constexpr std::uintmax_t WHOLE_CONTENT_LIMIT = 4u << 20; // large VOBs: size and time suffice
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Subfolders are left out, so the default temporary folder does not make two snapshots
        // differ.
        if (!entry.is_regular_file()) continue;
        const std::uintmax_t size = entry.file_size();
        snapshot[entry.path().filename().string()] = size <= WHOLE_CONTENT_LIMIT ? readFileText(entry.path())
                                                                                 : "size " + std::to_string(size) +
                " time " + std::to_string(entry.last_write_time().time_since_epoch().count());
    }
    return snapshot;
}

LogFileEnv::LogFileEnv() : dir_(makeUniqueDir("ploverdane-log-")), path_(dir_ / "run.log")
{
    setEnvironment("PLOVERDANE_LOG", path_.string());
}

LogFileEnv::~LogFileEnv()
{
    // The variable is removed, not put back to a value it had before.
    unsetEnvironment("PLOVERDANE_LOG");
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(dir_, ignored);
}

std::string LogFileEnv::text() const { return withNewlineEnds(readFileText(path_)); }

} // namespace ploverdane_test
