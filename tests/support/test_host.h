// A host for tests: offers the files of a folder through the SDK's five
// classes, records every call in order, can make any operation answer a
// chosen value, and keeps account of buffers and temporary files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ploverdane.h"

namespace ploverdane_test {

struct HostOptions {
    bool inMemory = false;                 // FILESET_IN_MEMORY
    uint32_t extraFlags = 0;               // other bits of the set's flags
    int64_t titleSetCount = -1;            // -1: the highest VTS_nn found
    std::set<int> withoutGroup;            // GetVtsGroup gives null
    std::set<int> notPresent;              // group flags VTS_NOT_PRESENT
    std::map<int, uint32_t> titleVobCount; // overrides the consecutive count found
    std::filesystem::path tempDir;         // where temporary copies go; default: <folder>/.tmp
};

class TestHost;

class TestFile final : public FileSource {
public:
    TestFile(TestHost& host, std::string label, std::filesystem::path path);
    int32_t GetName(char* buffer, int32_t bufferSize) override;
    void NotifyResult(uint32_t success) override;
    int32_t ReplaceWithFile(const char* tempFileName) override;
    int32_t ReplaceWithBuffer(void* buffer) override;

    const std::string& label() const { return label_; }
    const std::filesystem::path& path() const { return path_; }
    // The name the host gives: the path, unless a test sets another.
    std::string name;
    bool terminateName = true;
    int32_t fileBytes = -1; // size of the patched copy, for buffers

private:
    TestHost& host_;
    std::string label_; // base name used in the call record
    std::filesystem::path path_;
};

class TestVmgGroup final : public VmgFileGroup {
public:
    explicit TestVmgGroup(TestHost& host) : host_(host) {}
    FileSource* GetIfo() override;
    uint8_t HasMenuVob() override;
    FileSource* GetMenuVob() override;
    FileSource* GetBup() override;

    TestFile* ifo = nullptr;
    TestFile* bup = nullptr;
    TestFile* menuVob = nullptr;

private:
    TestHost& host_;
};

class TestVtsGroup final : public VtsFileGroup {
public:
    TestVtsGroup(TestHost& host, int number) : host_(host), number_(number) {}
    uint32_t GetFlags() override;
    FileSource* GetIfo() override;
    uint8_t HasMenuVob() override;
    FileSource* GetMenuVob() override;
    FileSource* GetBup() override;
    uint32_t GetTitleVobCount() override;
    FileSource* GetTitleVob(uint32_t index) override;

    uint32_t flags = 0;
    TestFile* ifo = nullptr;
    TestFile* bup = nullptr;
    TestFile* menuVob = nullptr;
    std::vector<TestFile*> titleVobs;
    uint32_t titleVobCount = 0;

private:
    TestHost& host_;
    int number_;
};

struct Replacement {
    std::string file;    // label of the FileSource
    std::string viaFile; // temporary name, or empty for a buffer
    std::vector<unsigned char> content;
};

class TestHost : public DiscFileSet, public WorkStorage {
public:
    TestHost(const std::filesystem::path& folder, HostOptions options = {});
    virtual ~TestHost(); // tests derive hosts that fail on purpose
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // DiscFileSet
    VmgFileGroup* GetVmgGroup() override;
    uint32_t GetTitleSetCount() override;
    VtsFileGroup* GetVtsGroup(uint32_t index) override;
    uint32_t GetFlags() override;
    // WorkStorage
    int32_t MakeTempFileName(char* buffer, int32_t bufferSize, int32_t fileSize) override;
    int32_t AllocBuffer(void** buffer, int32_t size) override;
    int32_t FreeBuffer(void* buffer) override;

    DiscFileSet* fileSet() { return this; }
    WorkStorage* storage() { return this; }
    int32_t run(); // Mirvalen(fileSet(), storage())

    // Make the nth call (1-based) of an operation answer value instead.
    // Operations: "GetNameSize", "GetNameFetch", "MakeTempFileNameSize",
    // "MakeTempFileNameFetch", "AllocBuffer", "FreeBuffer", "GetTitleSetCount",
    // "ReplaceWithFile", "ReplaceWithBuffer".
    void answer(const std::string& operation, int nth, int32_t value);
    // The nth AllocBuffer answers success and stores no buffer.
    void allocWithoutBuffer(int nth) { allocWithoutBuffer_.insert(nth); }
    // The nth call (1-based) of an operation that hands out an object
    // answers null instead: "GetVmgGroup", "VMG.GetIfo", "VTS1.GetTitleVob"
    // (any index), ...
    void handOutNone(const std::string& operation, int nth) { noneAt_[operation].insert(nth); }
    // Temporary names point here instead (e.g. /dev/full).
    std::string tempNameOverride;

    // The record: one line per call, e.g. "GetName(VIDEO_TS.IFO,size)=45".
    const std::vector<std::string>& calls() const { return calls_; }
    int count(const std::string& operation) const;
    void clearCalls() { calls_.clear(); }

    const std::vector<Replacement>& replacements() const { return replacements_; }
    // Writes every replacement over its file, as a host that takes the
    // copies would.
    void commitReplacements();
    std::vector<std::string> notified() const; // "label=success"
    int buffersAllocated() const { return buffersAllocated_; }
    int buffersFreed() const { return buffersFreed_; }
    int buffersHandedOver() const { return buffersHandedOver_; }
    size_t buffersOutstanding() const { return liveBuffers_.size() - handedOver_.size(); }
    std::vector<std::string> tempFilesLeft() const;
    const std::filesystem::path& tempDir() const { return tempDir_; }

    TestVmgGroup& vmg() { return *vmg_; }
    TestVtsGroup* vts(int number); // null when not offered

    // Internal: used by the groups and files.
    void record(const std::string& line) { calls_.push_back(line); }
    bool overridden(const std::string& operation, int32_t& value);
    // Counts the call; true when it is to hand out null.
    bool handsOutNone(const std::string& operation);
    void replaced(Replacement replacement) { replacements_.push_back(std::move(replacement)); }
    void notify(const std::string& label, uint32_t success);
    void handOver(void* buffer, const std::string& label);
    TestFile* makeFile(const std::string& label, const std::filesystem::path& path);

private:
    void scanFolder();

    std::filesystem::path folder_;
    HostOptions options_;
    std::filesystem::path tempDir_;
    std::vector<std::unique_ptr<TestFile>> files_;
    std::unique_ptr<TestVmgGroup> vmg_;
    std::vector<std::unique_ptr<TestVtsGroup>> titleSets_; // index t-1, null: not offered
    std::vector<std::string> calls_;
    std::map<std::string, int> callCounts_;
    std::map<std::string, std::map<int, int32_t>> answers_;
    std::set<int> allocWithoutBuffer_;
    std::map<std::string, std::set<int>> noneAt_;
    std::map<std::string, int> handOutCounts_;
    std::vector<Replacement> replacements_;
    std::vector<std::string> notified_;
    std::map<void*, int32_t> liveBuffers_;
    std::set<void*> handedOver_;
    int buffersAllocated_ = 0;
    int buffersFreed_ = 0;
    int buffersHandedOver_ = 0;
    int tempCounter_ = 0;
};

// Byte-for-byte snapshot of every file in a folder (not recursing into the
// host's temporary folder), to prove a run left the set untouched.
std::map<std::string, std::string> snapshotFolder(const std::filesystem::path& folder);

// Sets PLOVERDANE_LOG to a file of its own for its lifetime.
class LogFileEnv {
public:
    LogFileEnv();
    ~LogFileEnv();
    std::string text() const;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path dir_;
    std::filesystem::path path_;
};

} // namespace ploverdane_test
