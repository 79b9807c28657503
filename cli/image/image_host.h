// The set-describing classes of the SDK over the set on a disc image: each
// IFO and BUP file served from the bytes the image holds at its extent
// (as NavigationFiles reads them), each VOB file only as large as UDF says,
// all from memory (platform/memory_files.h). Copies come back in memory:
// a check keeps them there or lets them go.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "folder/video_ts_folder.h"
#include "image/image_files.h"
#include "image/navigation_files.h"
#include "platform/memory_files.h"
#include "ploverdane.h"
#include "run/memory_storage.h"

namespace ploverdane_cli {

class ImageFileSource final : public FileSource {
public:
    // setName: the file's name on the image; libraryName: how the library
    // opens it, empty when the file does not exist.
    ImageFileSource(std::optional<std::string> setName, std::string libraryName);

    int32_t GetName(char* buffer, int32_t bufferSize) override;
    void NotifyResult(uint32_t) override {}
    // Never asked: the host is in memory mode.
    int32_t ReplaceWithFile(const char*) override { return 0; }
    int32_t ReplaceWithBuffer(void* buffer) override;

    const std::optional<std::string>& setName() const { return setName_; }
    const std::string& libraryName() const { return libraryName_; }
    void* replacementBuffer() const { return replacementBuffer_; }

private:
    std::optional<std::string> setName_;
    std::string libraryName_;
    void* replacementBuffer_ = nullptr;
};

// Makes the library's name of each file of the set.
class ImageFileNames {
public:
    ImageFileNames(MemoryFiles& memory, NavigationFiles& navigation, const ImageFiles& files)
        : memory_(memory), navigation_(navigation), files_(files)
    {
    }
    ImageFileSource ifoOrBup(const std::optional<std::string>& name);
    // ifo: the same domain's IFO, made before.
    ImageFileSource bup(const std::optional<std::string>& name, const ImageFileSource& ifo);
    ImageFileSource vob(const std::optional<std::string>& name);

private:
    MemoryFiles& memory_;
    NavigationFiles& navigation_;
    const ImageFiles& files_;
};

class ImageVmgGroup final : public VmgFileGroup {
public:
    ImageVmgGroup(ImageFileNames& names, const DomainFiles& files);

    FileSource* GetIfo() override { return &ifo; }
    uint8_t HasMenuVob() override { return menuVob ? 1 : 0; }
    FileSource* GetMenuVob() override { return menuVob ? &*menuVob : nullptr; }
    FileSource* GetBup() override { return &bup; }

    ImageFileSource ifo;
    ImageFileSource bup;
    std::optional<ImageFileSource> menuVob;
};

class ImageVtsGroup final : public VtsFileGroup {
public:
    ImageVtsGroup(ImageFileNames& names, const DomainFiles& files);

    uint32_t GetFlags() override { return 0; }
    FileSource* GetIfo() override { return &ifo; }
    uint8_t HasMenuVob() override { return menuVob ? 1 : 0; }
    FileSource* GetMenuVob() override { return menuVob ? &*menuVob : nullptr; }
    FileSource* GetBup() override { return &bup; }
    uint32_t GetTitleVobCount() override { return static_cast<uint32_t>(titleVobs.size()); }
    FileSource* GetTitleVob(uint32_t index) override;

    ImageFileSource ifo;
    ImageFileSource bup;
    std::optional<ImageFileSource> menuVob;
    std::vector<ImageFileSource> titleVobs;
};

class ImageHost final : public DiscFileSet {
public:
    // set: the image's names as videoTsFolderOf finds them. Throws HostError.
    ImageHost(const VideoTsFolder& set, NavigationFiles& navigation, const ImageFiles& files);

    VmgFileGroup* GetVmgGroup() override { return &*vmg_; }
    uint32_t GetTitleSetCount() override { return static_cast<uint32_t>(titleSets_.size()); }
    VtsFileGroup* GetVtsGroup(uint32_t index) override;
    uint32_t GetFlags() override { return FILESET_IN_MEMORY; }

    // The file's name on the image for a name the library gave (in its
    // status record), or that name itself when it is none of the set's.
    std::string setNameOf(const std::string& libraryName) const;
    // The status record with the file it names called by its name on the
    // image: the names the library opens are the run's own.
    void nameFilesOfImage(LastErrorInfo& info) const;
    // The library's report with the files it names called so too.
    std::string reportOfImage(const std::string& report) const;
    // Each copy the library handed over, under the name of its file.
    std::vector<std::pair<std::string, Bytes>> copiesOfRun(MemoryStorage& storage) const;
    // The working folder the library's run needs (memory_files.h).
    const HeldFolder* runFolder() const { return memory_.runFolder(); }

private:
    std::vector<const ImageFileSource*> sources() const;

    MemoryFiles memory_;
    std::optional<ImageVmgGroup> vmg_;
    std::vector<std::unique_ptr<ImageVtsGroup>> titleSets_;
};

} // namespace ploverdane_cli
