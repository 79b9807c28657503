// The set-describing classes of the SDK over a folder found by
// scanVideoTsFolder. The copies the library hands back are only recorded
// here: what to do with them is the caller's business once the run is over.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "folder/video_ts_folder.h"
#include "ploverdane.h"

namespace ploverdane_cli {

class HostFile final : public FileSource {
public:
    // fileName: the file's name in folder, or none when it does not exist.
    // An empty folder: the working folder, moved into the set's folder.
    HostFile(const std::filesystem::path& folder, std::optional<std::string> fileName);

    int32_t GetName(char* buffer, int32_t bufferSize) override;
    void NotifyResult(uint32_t success) override;
    int32_t ReplaceWithFile(const char* tempFileName) override;
    int32_t ReplaceWithBuffer(void* buffer) override;

    const std::optional<std::string>& fileName() const { return fileName_; }
    // What the library handed over after a successful run, if anything.
    const std::optional<std::filesystem::path>& replacementFile() const { return replacementFile_; }
    void* replacementBuffer() const { return replacementBuffer_; }

private:
    std::optional<std::string> fileName_;
    std::string name_; // as passed to fopen; empty when the file does not exist
    std::optional<std::filesystem::path> replacementFile_;
    void* replacementBuffer_ = nullptr;
};

class HostVmgGroup final : public VmgFileGroup {
public:
    HostVmgGroup(const std::filesystem::path& folder, const DomainFiles& files);

    FileSource* GetIfo() override { return &ifo; }
    uint8_t HasMenuVob() override { return menuVob ? 1 : 0; }
    FileSource* GetMenuVob() override;
    FileSource* GetBup() override { return &bup; }

    HostFile ifo;
    HostFile bup;
    std::optional<HostFile> menuVob;
};

class HostVtsGroup final : public VtsFileGroup {
public:
    HostVtsGroup(const std::filesystem::path& folder, const DomainFiles& files);

    uint32_t GetFlags() override { return 0; }
    FileSource* GetIfo() override { return &ifo; }
    uint8_t HasMenuVob() override { return menuVob ? 1 : 0; }
    FileSource* GetMenuVob() override;
    FileSource* GetBup() override { return &bup; }
    uint32_t GetTitleVobCount() override { return static_cast<uint32_t>(titleVobs.size()); }
    FileSource* GetTitleVob(uint32_t index) override;

    HostFile ifo;
    HostFile bup;
    std::optional<HostFile> menuVob;
    std::vector<HostFile> titleVobs;
};

// The IFO and BUP file of one domain, for what follows a run.
struct DomainInfoFiles {
    const HostFile* ifo;
    const HostFile* bup;
};

// How the library is to reach the files: through the folder held, or by
// bare names while the working folder is moved into it (working_folder.h).
enum class LibraryNaming {
    THROUGH_HELD_FOLDER,
    INSIDE_WORKING_FOLDER
};

class FolderHost final : public DiscFileSet {
public:
    // flags: FILESET_IN_MEMORY or 0.
    FolderHost(const VideoTsFolder& folder, uint32_t flags, LibraryNaming naming = LibraryNaming::THROUGH_HELD_FOLDER);

    VmgFileGroup* GetVmgGroup() override { return &vmg_; }
    uint32_t GetTitleSetCount() override { return static_cast<uint32_t>(titleSets_.size()); }
    VtsFileGroup* GetVtsGroup(uint32_t index) override;
    uint32_t GetFlags() override { return flags_; }

    // Video Manager first, then each title set in order.
    std::vector<DomainInfoFiles> domains() const;
    // Whether the library handed over the copy of any IFO or BUP file.
    bool anyCopyHandedOver() const;

private:
    // namesUnder: the folder the library's names start with; empty for bare names.
    FolderHost(const VideoTsFolder& folder, uint32_t flags, const std::filesystem::path& namesUnder);

    uint32_t flags_;
    HostVmgGroup vmg_;
    std::vector<std::unique_ptr<HostVtsGroup>> titleSets_; // never one that is not present
};

} // namespace ploverdane_cli
