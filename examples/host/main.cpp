// An example host: checks a VIDEO_TS folder with Ploverdane, the patched
// copies kept in memory, and prints each field a fix would change. It writes
// nothing. Build it against the installed library (CMakeLists.txt beside it,
// or pkg-config ploverdane); run it as: example-host DIR/VIDEO_TS
// Exit status 0 when the library would change nothing, 1 when a fix would
// change fields, 2 on an error. A set the ploverdane command calls "plays as
// it is" gets 1 here: that verdict is the command's, not the library's.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <ploverdane.h>

namespace fs = std::filesystem;

// One file of the set. A file that does not exist answers 0 to GetName.
class File final : public FileSource {
public:
    explicit File(fs::path path) : path_(std::move(path)), name_(path_.string()) {}
    int32_t GetName(char* buffer, int32_t size) override
    {
        if (!fs::exists(path_)) return 0;
        const auto needed = static_cast<int32_t>(name_.size() + 1);
        if (buffer != nullptr && size >= needed) std::memcpy(buffer, name_.c_str(), name_.size() + 1);
        return needed;
    }
    void NotifyResult(uint32_t) override {}
    int32_t ReplaceWithFile(const char*) override { return 0; } // temporary-file mode only
    int32_t ReplaceWithBuffer(void* buffer) override
    {
        patched = static_cast<unsigned char*>(buffer);
        return 0;
    }
    bool exists() const { return fs::exists(path_); }
    const fs::path& path() const { return path_; }
    unsigned char* patched = nullptr; // the copy handed over, if any
private:
    fs::path path_;
    std::string name_;
};

class Vmg final : public VmgFileGroup {
public:
    explicit Vmg(const fs::path& dir) : ifo(dir / "VIDEO_TS.IFO"), menu(dir / "VIDEO_TS.VOB"), bup(dir / "VIDEO_TS.BUP")
    {
    }
    FileSource* GetIfo() override { return &ifo; }
    uint8_t HasMenuVob() override { return menu.exists(); }
    FileSource* GetMenuVob() override { return &menu; }
    FileSource* GetBup() override { return &bup; }
    File ifo, menu, bup;
};

// Title set n: VTS_nn_0.IFO, VTS_nn_0.VOB, VTS_nn_1.VOB ... VTS_nn_9.VOB, VTS_nn_0.BUP.
class Vts final : public VtsFileGroup {
public:
    Vts(const fs::path& dir, int n)
        : ifo(dir / name(n, 0, "IFO")), menu(dir / name(n, 0, "VOB")), bup(dir / name(n, 0, "BUP"))
    {
        for (int k = 1; k <= 9 && fs::exists(dir / name(n, k, "VOB")); ++k)
            titleVobs.emplace_back(dir / name(n, k, "VOB"));
    }
    static std::string name(int n, int k, const char* type)
    {
        char text[16];
        return std::string(text, std::snprintf(text, sizeof text, "VTS_%02d_%d.%s", n, k, type));
    }
    uint32_t GetFlags() override { return 0; }
    FileSource* GetIfo() override { return &ifo; }
    uint8_t HasMenuVob() override { return menu.exists(); }
    FileSource* GetMenuVob() override { return &menu; }
    FileSource* GetBup() override { return &bup; }
    uint32_t GetTitleVobCount() override { return static_cast<uint32_t>(titleVobs.size()); }
    FileSource* GetTitleVob(uint32_t index) override { return &titleVobs.at(index); }
    File ifo, menu, bup;
    std::vector<File> titleVobs;
};

class FileSet final : public DiscFileSet {
public:
    explicit FileSet(const fs::path& dir) : vmg(dir)
    {
        for (int n = 1; n <= 99; ++n)
            if (fs::exists(dir / Vts::name(n, 0, "IFO"))) titleSets.resize(n);
        for (size_t t = 0; t < titleSets.size(); ++t)
            titleSets[t] = std::make_unique<Vts>(dir, static_cast<int>(t + 1));
    }
    VmgFileGroup* GetVmgGroup() override { return &vmg; }
    uint32_t GetTitleSetCount() override { return static_cast<uint32_t>(titleSets.size()); }
    VtsFileGroup* GetVtsGroup(uint32_t index) override { return titleSets.at(index).get(); }
    uint32_t GetFlags() override { return FILESET_IN_MEMORY; }
    Vmg vmg;
    std::vector<std::unique_ptr<Vts>> titleSets;
};

// Memory mode: the buffers live here until the host is done with them.
class Buffers final : public WorkStorage {
public:
    int32_t MakeTempFileName(char*, int32_t, int32_t) override { return ERR_INTERNAL; } // not asked in memory mode
    int32_t AllocBuffer(void** buffer, int32_t size) override
    {
        std::vector<unsigned char> memory(static_cast<size_t>(size));
        *buffer = memory.data();
        buffers_[*buffer] = std::move(memory); // a move keeps the bytes where they are
        return 0;
    }
    int32_t FreeBuffer(void* buffer) override
    {
        buffers_.erase(buffer);
        return 0;
    }

private:
    std::map<void*, std::vector<unsigned char>> buffers_;
};

static uint32_t bigEndian(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The fields Ploverdane patches are 32-bit big-endian numbers at offsets
// that are multiples of four: compare the copy with the file word by word.
static int printChanges(const File& file)
{
    std::ifstream in(file.path(), std::ios::binary);
    const std::vector<unsigned char> old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int changes = 0;
    for (size_t offset = 0; offset + 4 <= old.size(); offset += 4) {
        if (std::memcmp(&old[offset], file.patched + offset, 4) == 0) continue;
        std::printf("%s at byte %lu: %u -> %u\n", file.path().filename().string().c_str(),
                    static_cast<unsigned long>(offset), unsigned(bigEndian(&old[offset])),
                    unsigned(bigEndian(file.patched + offset)));
        ++changes;
    }
    return changes;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: example-host VIDEO_TS-folder\n");
        return 2;
    }
    const uint16_t version = MirvalenGetVersion();
    std::printf("Ploverdane %d.%d\n", version & 0xFF, version >> 8);
    FileSet set(argv[1]);
    Buffers buffers;
    if (Mirvalen(&set, &buffers) != 0) {
        LastErrorInfo info;
        MirvalenGetLastErrorInfo(&info);
        // The name is not terminated when it fills all 260 bytes.
        const void* end = std::memchr(info.fileName, 0, sizeof info.fileName);
        const int nameBytes = !(info.flags & FILENAME_VALID) ? 0
            : end                                            ? int(static_cast<const char*>(end) - info.fileName)
                                                             : int(sizeof info.fileName);
        std::fprintf(stderr, "example-host: %s (%s, %d) %.*s\n", PloverdaneErrorMeaning(info.errorCode),
                     PloverdaneErrorName(info.errorCode), int(info.errorCode), nameBytes, info.fileName);
        return 2;
    }
    std::vector<const File*> files = {&set.vmg.ifo, &set.vmg.bup};
    for (const auto& vts : set.titleSets) files.insert(files.end(), {&vts->ifo, &vts->bup});
    int changes = 0;
    for (const File* file : files)
        if (file->patched != nullptr) changes += printChanges(*file);
    std::printf(changes == 0 ? "The set is consistent.\n" : "A fix would change %d fields.\n", changes);
    return changes == 0 ? 0 : 1;
}
