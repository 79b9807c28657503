/*
 * Serves a set held on a disc image to the library under names that MemoryFiles makes, and turns
 * those names back into the image's own afterwards. Building ImageHost registers the files domain
 * by domain through ImageFileNames; the library then walks the groups, asks each source for its
 * name and hands copies back through ReplaceWithBuffer. After the run, setNameOf maps library
 * names back for the status record and the report, and copiesOfRun collects the buffers. All of
 * this relies on each source keeping both names side by side.
 */
#include "image/image_host.h"

#include <algorithm>
#include <cstring>

namespace ploverdane_cli {

ImageFileSource::ImageFileSource(std::optional<std::string> setName, std::string libraryName)
    : setName_(std::move(setName)), libraryName_(std::move(libraryName))
{
}

int32_t ImageFileSource::GetName(char* buffer, int32_t bufferSize)
{
    // Zero stands for an absent file. A null buffer asks for the size, which counts the
    // terminating zero: a name of 5 characters needs 6 bytes, and a smaller buffer is refused
    // untouched.
    if (libraryName_.empty()) return 0;
    const auto size = static_cast<int32_t>(libraryName_.size() + 1);
    if (buffer == nullptr) return size;
    if (bufferSize < size) return ERR_INTERNAL;
    std::memcpy(buffer, libraryName_.c_str(), static_cast<size_t>(size));
    return size;
}

int32_t ImageFileSource::ReplaceWithBuffer(void* buffer)
{
    // Only the pointer is kept here; copiesOfRun later passes it to the storage to get the bytes.
    replacementBuffer_ = buffer;
    return 0;
}

namespace {

// What NavigationFiles read of a file; the rest reads as zeros (no field
// the library reads lies there) and takes no memory.
std::vector<MemoryFiles::Part> partsRead(const NavigationFile& file)
{
    std::vector<MemoryFiles::Part> parts;
    // Each part points into file.bytes instead of copying it, so those bytes must stay in place
    // while the parts are in use.
    for (const auto& [offset, size] : file.read) parts.push_back({offset, file.bytes.data() + offset, size});
    return parts;
}

} // namespace

ImageFileSource ImageFileNames::ifoOrBup(const std::optional<std::string>& name)
{
    if (!name) return ImageFileSource(name, {});
    const NavigationFile& file = navigation_.fileOf(*name);
    return ImageFileSource(name, memory_.add(file.bytes.size(), partsRead(file)));
}

// A BUP that is a copy of its IFO, as on most discs, is that same file
// under a name of its own.
ImageFileSource ImageFileNames::bup(const std::optional<std::string>& name, const ImageFileSource& ifo)
{
    if (!name || !ifo.setName() || ifo.libraryName().empty()) return ifoOrBup(name);
    const NavigationFile& file = navigation_.fileOf(*name);
    if (file.bytes != navigation_.bytesOf(*ifo.setName())) return ifoOrBup(name);
    return ImageFileSource(name, memory_.addSame(ifo.libraryName(), file.bytes.size(), partsRead(file)));
}

ImageFileSource ImageFileNames::vob(const std::optional<std::string>& name)
{
    if (!name) return ImageFileSource(name, {});
    return ImageFileSource(name, memory_.addSized(files_.at(*name).bytes));
}

// bup is built from ifo, so ifo must stay declared before it in the class: members are initialised
// in declaration order, whatever the order of this list.
ImageVmgGroup::ImageVmgGroup(ImageFileNames& names, const DomainFiles& files)
    : ifo(names.ifoOrBup(files.ifo)), bup(names.bup(files.bup, ifo))
{
    if (files.menuVob) menuVob.emplace(names.vob(files.menuVob));
}

ImageVtsGroup::ImageVtsGroup(ImageFileNames& names, const DomainFiles& files)
    : ifo(names.ifoOrBup(files.ifo)), bup(names.bup(files.bup, ifo))
{
    if (files.menuVob) menuVob.emplace(names.vob(files.menuVob));
    titleVobs.reserve(files.titleVobs.size());
    for (const std::string& vob : files.titleVobs) titleVobs.push_back(names.vob(vob));
}

FileSource* ImageVtsGroup::GetTitleVob(uint32_t index)
{
    // Index 0 is VTS_nn_1.VOB. The pointer leads into titleVobs, which must therefore not grow
    // once the library has asked for one.
    return index < titleVobs.size() ? &titleVobs[index] : nullptr;
}

ImageHost::ImageHost(const VideoTsFolder& set, NavigationFiles& navigation, const ImageFiles& files)
{
    ImageFileNames names(memory_, navigation, files);
    vmg_.emplace(names, set.vmg);
    titleSets_.reserve(set.titleSets.size());
    for (const DomainFiles& titleSet : set.titleSets)
        titleSets_.push_back(std::make_unique<ImageVtsGroup>(names, titleSet));
}

VtsFileGroup* ImageHost::GetVtsGroup(uint32_t index)
{
    return index < titleSets_.size() ? titleSets_[index].get() : nullptr;
}

std::vector<const ImageFileSource*> ImageHost::sources() const
{
    // The VMG comes first, then each title set with its IFO, BUP, menu VOB and title VOBs;
    // setNameOf depends on this order when several files share a library name.
    std::vector<const ImageFileSource*> all;
    auto addDomain = [&all](const auto& domain) {
        all.push_back(&domain.ifo);
        all.push_back(&domain.bup);
        if (domain.menuVob) all.push_back(&*domain.menuVob);
    };
    addDomain(*vmg_);
    for (const auto& titleSet : titleSets_) {
        addDomain(*titleSet);
        for (const ImageFileSource& vob : titleSet->titleVobs) all.push_back(&vob);
    }
    return all;
}

namespace {

// What the library calls a file by in its messages about the file's content.
std::string baseName(const std::string& name)
{
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace

std::string ImageHost::setNameOf(const std::string& libraryName) const
{
    if (libraryName.empty()) return libraryName;
    // Files only measured share names by size: the library, which goes in
    // this order, stops at the first of them it cannot take.
    for (const ImageFileSource* source : sources()) {
        if (!source->setName() || source->libraryName().empty()) continue;
        if (source->libraryName() == libraryName || baseName(source->libraryName()) == libraryName)
            return *source->setName();
    }
    return libraryName;
}

void ImageHost::nameFilesOfImage(LastErrorInfo& info) const
{
    if (!(info.flags & FILENAME_VALID)) return;
    // fileName may fill its array without a terminating zero, so the length is bounded by the
    // array.
    const std::string named(info.fileName, strnlen(info.fileName, sizeof info.fileName));
    const std::string name = setNameOf(named);
    // Clearing the whole array first keeps the tail of a longer old name from showing after a
    // shorter new one.
    std::memset(info.fileName, 0, sizeof info.fileName);
    std::memcpy(info.fileName, name.data(), std::min(name.size(), sizeof info.fileName));
}

namespace {

// The report's lines that name a file: each change, and a failure's file.
constexpr const char* PATCH_LINE = "patch: ";
constexpr const char* PATCH_NAME_END = " at RBP ";
constexpr const char* FAILURE_FILE_LINE = "  filename: ";

bool startsWith(const std::string& line, const char* start) { return line.rfind(start, 0) == 0; }

} // namespace

std::string ImageHost::reportOfImage(const std::string& report) const
{
    std::string named;
    named.reserve(report.size());
    for (size_t at = 0; at < report.size();) {
        // The last line may lack a newline: find then gives npos, and the minimum makes the
        // report's end the line's end.
        const size_t end = std::min(report.find('\n', at), report.size());
        std::string line = report.substr(at, end - at);
        if (startsWith(line, PATCH_LINE)) {
            const size_t nameStart = std::strlen(PATCH_LINE);
            const size_t nameEnd = line.find(PATCH_NAME_END, nameStart);
            if (nameEnd != std::string::npos)
                line.replace(nameStart, nameEnd - nameStart, setNameOf(line.substr(nameStart, nameEnd - nameStart)));
        } else if (startsWith(line, FAILURE_FILE_LINE)) {
            const size_t nameStart = std::strlen(FAILURE_FILE_LINE);
            line.replace(nameStart, std::string::npos, setNameOf(line.substr(nameStart)));
        }
        named += line;
        // The newline is put back only where one was found, so a report without a final newline
        // stays without one.
        if (end < report.size()) named += '\n';
        at = end + 1;
    }
    return named;
}

std::vector<std::pair<std::string, Bytes>> ImageHost::copiesOfRun(MemoryStorage& storage) const
{
    std::vector<std::pair<std::string, Bytes>> copies;
    // Sources that were given no buffer are left out, so a file the library did not replace has no
    // entry.
    for (const ImageFileSource* source : sources())
        if (source->replacementBuffer() != nullptr && source->setName())
            copies.emplace_back(*source->setName(), storage.take(source->replacementBuffer()));
    return copies;
}

} // namespace ploverdane_cli
