// The judge's model of a folder: each file where genisoimage -dvd-video
// puts it on a disc of the folder (the files in DVD order, each domain and
// VOB file where its addresses put it when there is room, the gaps padded),
// the IFO and BUP files read whole, and the disc's sectors read from the
// files that lie there.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "folder/video_ts_folder.h"
#include "judge/set_model.h"
#include "platform/read_only_file.h"

namespace ploverdane_cli {

class FolderSource final : public SetSource {
public:
    // copies: IFO and BUP contents to judge instead of the files', by
    // their names in the model ("VTS_01_0.IFO"): the copies a fix is about
    // to commit.
    FolderSource(const VideoTsFolder& folder, std::map<std::string, SectorBytes> copies = {});

    const SectorBytes& navigationBytes(const std::string& name) override;
    std::optional<SectorBytes> sectorAt(uint64_t sector) override;

    // Lays the files out; throws HostError when one cannot be measured.
    const FilePlaces& places();

private:
    const std::string& folderName(const std::string& name) const;
    std::filesystem::path shownPath(const std::string& name) const;
    std::unique_ptr<ReadOnlyFile> opened(const std::string& name) const;
    std::optional<uint64_t> sizeOf(const std::string& name) const;
    ReadOnlyFile& fileOf(const std::string& name);
    void readWhole(ReadOnlyFile& file, const std::string& name, SectorBytes& bytes) const;
    const SectorBytes* heldBytes(const std::string& name) const;
    struct DomainRead;
    DomainRead readDomain(unsigned titleSet, SectorBytes& scratch) const;
    void readAhead();

    const VideoTsFolder& folder_;
    std::map<std::string, std::string> names_; // model name -> name in the folder
    std::map<std::string, SectorBytes> bytes_;
    std::map<std::string, uint64_t> sizes_;     // of VOB files, measured ahead
    std::map<std::string, std::string> sameAs_; // a BUP -> its IFO, when a byte copy of it
    std::map<std::string, std::unique_ptr<ReadOnlyFile>> open_;
    std::optional<FilePlaces> places_;
    std::map<uint64_t, std::string> byStart_; // first sector -> model name
};

// "a disc of the folder": what the walk's words call it.
SetModel folderModel(FolderSource& source);

} // namespace ploverdane_cli
