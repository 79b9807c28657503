/*
 * Rebuilds the set in a private folder and then scans it like any other folder. For files other
 * than VOBs, the parts already read are written at the same offsets they have in the
 * NavigationFiles buffer; VOB files get a size but no parts.
 */
#include "image/extracted_set.h"

namespace ploverdane_cli {
namespace {

bool isVob(const std::string& name) { return name.size() > 4 && name.compare(name.size() - 4, 4, ".VOB") == 0; }

} // namespace

VideoTsFolder extractSet(PrivateFolder& folder, const ImageFiles& files, NavigationFiles& navigation)
{
    for (const auto& [name, file] : files) {
        std::vector<PrivateFolder::Part> parts;
        if (!isVob(name)) {
            const NavigationFile& read = navigation.fileOf(name);
            for (const auto& [offset, size] : read.read) parts.push_back({offset, read.bytes.data() + offset, size});
        }
        folder.makeSparseFile(name, file.bytes, parts);
    }
    return scanVideoTsFolder(folder.path());
}

} // namespace ploverdane_cli
