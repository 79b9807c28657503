/*
 * Decodes one input into a FuzzSet, writes its files to disk, runs the library on them and returns
 * the first rule the run broke. SetWriter records the files it writes, so that brokenRule can
 * compare the folder with that record afterwards. The set also shapes the TestHost: hostOptions
 * gives its fixed traits, and applyAnswer puts in the answers that replace honest ones. The order
 * is fixed: empty the folders, write, configure the host, run, then judge the status record, the
 * log and the host's counters. A standard exception thrown after decoding becomes a violation too.
 */
#include "fuzz/fuzz_entry.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "fuzz/fuzz_input.h"
#include "ploverdane.h"
#include "support/platform.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace ploverdane_fuzz {
namespace {

namespace fs = std::filesystem;
using ploverdane_test::HostOptions;
using ploverdane_test::TestHost;

// A patched IFO or BUP is copied whole: keep them small, except for sizes
// the library refuses before it copies anything.
constexpr uint32_t LARGEST_COPIED_BYTES = 256 * 1024;
constexpr uint32_t LARGEST_VALID_BYTES = 0x3FFFF800;
// Size answers the host gives in place of honest ones stay small, so that
// the library is never asked to allocate gigabytes for a name.
constexpr int32_t LARGEST_NAME_ANSWER = 4096;

// Results a failed run may give when the set carries no answers. Zero is absent because success is
// judged earlier, and a code in a gap, such as -18, is reported as a violation.
const std::set<int32_t> LIBRARY_CODES = {-1,  -4,  -5,  -6,  -7,  -8,  -10, -11, -12, -13, -14, -15,
                                         -16, -17, -19, -20, -21, -22, -23, -24, -25, -26, -27, -28};
// Codes that only a host breaking its protocol can cause.
const std::set<int32_t> HOST_FAULT_CODES = {ERR_INTERNAL, ERR_OUT_OF_MEMORY, ERR_BAD_HOST_ANSWER};

// Keeps a size up to 262144 or above LARGEST_VALID_BYTES and folds one in between: 300000 becomes
// 300000 % 262144 = 37856. An exact multiple, such as 524288, becomes 0.
uint32_t infoFileBytes(uint32_t bytes)
{
    return bytes <= LARGEST_COPIED_BYTES || bytes > LARGEST_VALID_BYTES ? bytes : bytes % LARGEST_COPIED_BYTES;
}

// Title set numbers stop at 99 in a decoded set, so two digits hold them: t = 1, k = 0 and IFO
// give VTS_01_0.IFO.
std::string vtsName(unsigned t, unsigned k, const char* extension)
{
    char name[32];
    std::snprintf(name, sizeof name, "VTS_%02u_%u.%s", t, k, extension);
    return name;
}

// A file of the set as written, to prove afterwards it is unchanged.
struct WrittenFile {
    fs::path path;
    uint64_t bytes;
    Bytes content; // the leading bytes; zeros follow
};

class SetWriter {
public:
    explicit SetWriter(fs::path dir) : dir_(std::move(dir)) {}

    // Takes the file by value because size and content are cut before they are recorded: written_
    // must hold what is on disk, not what the input asked for.
    void infoFile(const std::string& name, FuzzFile file)
    {
        file.bytes = infoFileBytes(file.bytes);
        file.content.resize(std::min<std::size_t>(file.content.size(), file.bytes));
        const fs::path path = dir_ / name;
        {
            // The inner block closes and flushes the stream before setFileSize works on the same
            // path.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(file.content.data()),
                      static_cast<std::streamsize>(file.content.size()));
        }
        ploverdane_test::setFileSize(path, file.bytes);
        written_.push_back({path, file.bytes, std::move(file.content)});
    }

    void vob(const std::string& name, uint32_t bytes)
    {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary | std::ios::trunc).close();
        ploverdane_test::setFileSize(path, bytes); // sparse: VOB files are only measured
        // With no content recorded, changedFile checks a VOB by its size alone.
        written_.push_back({path, bytes, {}});
    }

    void domain(const FuzzDomain& domain, const std::string& ifo, const std::string& bup, const std::string& menu,
                const std::function<std::string(unsigned)>& titleVob)
    {
        if (domain.ifo) infoFile(ifo, *domain.ifo);
        if (domain.bup) {
            FuzzFile backup = *domain.bup;
            // The backup takes the IFO's content as the set gives it, and infoFile then cuts it to
            // the backup's own size, so the two files may differ in length. Without an IFO the
            // backup is all zeros.
            if (domain.bupCopiesIfo) backup.content = domain.ifo ? domain.ifo->content : Bytes{};
            infoFile(bup, backup);
        }
        if (domain.menuVobBytes) vob(menu, *domain.menuVobBytes);
        // An empty function marks a domain without title VOBs; calling it would throw
        // std::bad_function_call.
        if (!titleVob) return;
        for (unsigned k = 1; k <= domain.titleVobBytes.size(); ++k) vob(titleVob(k), domain.titleVobBytes[k - 1]);
    }

    // The first file that differs from what was written, or empty.
    std::string changedFile() const
    {
        for (const WrittenFile& file : written_) {
            std::error_code error;
            // On an error file_size returns the largest uintmax_t, which no recorded 32-bit size
            // equals, so a missing file counts as changed.
            if (fs::file_size(file.path, error) != file.bytes || error) return file.path.string();
            if (file.content.empty()) continue;
            std::ifstream in(file.path, std::ios::binary);
            // A file up to 262144 bytes is compared to its end, zero tail included. A larger one
            // is compared only over the content written, so a gigabyte is never read into memory.
            const std::size_t compared = file.bytes <= LARGEST_COPIED_BYTES ? file.bytes : file.content.size();
            Bytes actual(compared);
            in.read(reinterpret_cast<char*>(actual.data()), static_cast<std::streamsize>(compared));
            Bytes expected = file.content;
            expected.resize(compared, 0);
            if (actual != expected) return file.path.string();
        }
        return "";
    }

private:
    fs::path dir_;
    std::vector<WrittenFile> written_;
};

// Title sets marked notPresent or noGroup get their files as well; those flags only change what
// the host says, through hostOptions.
void writeSet(const FuzzSet& set, SetWriter& writer)
{
    writer.domain(set.vmg, "VIDEO_TS.IFO", "VIDEO_TS.BUP", "VIDEO_TS.VOB", nullptr); // the VMG has no title VOBs
    for (unsigned t = 1; t <= set.titleSets.size(); ++t)
        writer.domain(set.titleSets[t - 1], vtsName(t, 0, "IFO"), vtsName(t, 0, "BUP"), vtsName(t, 0, "VOB"),
                      [t](unsigned k) { return vtsName(t, k, "VOB"); });
}

HostOptions hostOptions(const FuzzSet& set, const fs::path& copies)
{
    HostOptions options;
    options.inMemory = set.inMemory;
    options.titleSetCount = set.hostTitleSetCount;
    options.tempDir = copies;
    for (unsigned t = 1; t <= set.titleSets.size(); ++t) {
        const FuzzDomain& domain = set.titleSets[t - 1];
        if (domain.noGroup) options.withoutGroup.insert(static_cast<int>(t));
        if (domain.notPresent) options.notPresent.insert(static_cast<int>(t));
        if (domain.titleVobCount) options.titleVobCount[static_cast<int>(t)] = *domain.titleVobCount;
    }
    return options;
}

void applyAnswer(TestHost& host, const FuzzAnswer& answer, int32_t longestTempName)
{
    // Indexed by FuzzAnswer::Operation, so the order must follow that enum. ALLOC_WITHOUT_BUFFER
    // has no entry and must return before the lookup at the end.
    static const char* const OPERATIONS[] = {"GetNameSize",           "GetNameFetch", "MakeTempFileNameSize",
                                             "MakeTempFileNameFetch", "AllocBuffer",  "FreeBuffer",
                                             "GetTitleSetCount"};
    int32_t value = answer.value;
    switch (answer.operation) {
    case FuzzAnswer::ALLOC_WITHOUT_BUFFER: host.allocWithoutBuffer(answer.nth); return;
    case FuzzAnswer::GET_NAME_SIZE:
        // Zero and negative answers pass unchanged; a positive one is folded: 5000 becomes 904,
        // and 4096 becomes 0.
        if (value > 0) value %= LARGEST_NAME_ANSWER;
        break;
    // A positive value adds 0 to 255 to the longest name: 300 gives longestTempName + 44.
    case FuzzAnswer::MAKE_TEMP_FILE_NAME_SIZE:
        // Never shorter than the name: a cut name could point anywhere.
        if (value > 0) value = longestTempName + value % 256;
        break;
    default: break;
    }
    host.answer(OPERATIONS[answer.operation], answer.nth, value);
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The rules every run keeps, whatever the set and the host's answers.
std::string brokenRule(const FuzzSet& set, int32_t result, const LastErrorInfo& info, const TestHost& host,
                       const SetWriter& writer, const std::string& log)
{
    // The first broken rule is returned, so later ones may be broken too without being named.
    if (info.errorCode != result) return "the status record holds another code than the result";
    if (log.find("\nresult:\n") == std::string::npos || !endsWith(log, "\nEND Ploverdane\n"))
        return "the log lacks the result block or the END line";
    const std::string changed = writer.changedFile();
    if (!changed.empty()) return "a file of the set changed: " + changed;
    for (const std::string& call : host.calls())
        if (call.find("unknown") != std::string::npos) return call;
    if (host.buffersOutstanding() != 0) return "a buffer was neither freed nor handed over";
    // Each notice must end in =1 after result 0 and in =0 after any other result.
    const std::string success = result == 0 ? "=1" : "=0";
    for (const std::string& notice : host.notified())
        if (!endsWith(notice, success)) return "NotifyResult disagrees with the result: " + notice;

    if (result == 0) {
        if (info.flags != 0) return "a successful run left status flags set";
        if (host.replacements().size() != host.notified().size()) return "a written file was not handed over";
        // No buffer is outstanding by now, so with none freed either, a successful run handed over
        // all it had.
        if (host.buffersFreed() != 0) return "a buffer was freed after a successful run";
        return "";
    }
    if (!host.replacements().empty()) return "a failed run handed a copy over";
    if (!host.tempFilesLeft().empty()) return "a failed run left a temporary file";
    // An altered answer can bring its own value into the result, so the code is judged only when
    // the set has no answers.
    const bool hostAnswered = !set.answers.empty();
    if (!hostAnswered && (LIBRARY_CODES.count(result) == 0 || HOST_FAULT_CODES.count(result) != 0))
        return "code " + std::to_string(result) + " from an honest host";
    return "";
}

} // namespace

FuzzOutcome runFuzzInput(const uint8_t* data, std::size_t size, const fs::path& workDir)
{
    const FuzzSet set = decodeFuzzSet(data, size);
    const fs::path setDir = workDir / "set";
    const fs::path copies = workDir / "copies";
    const fs::path logFile = workDir / "run.log";
    FuzzOutcome outcome;
    try {
        // One workDir serves input after input, so the last one's files go first; a leftover VOB
        // would otherwise join this set.
        fs::remove_all(setDir);
        fs::remove_all(copies);
        fs::create_directories(setDir);
        SetWriter writer(setDir);
        writeSet(set, writer);

        TestHost host(setDir, hostOptions(set, copies));
        // One more than the length of a path with a five-digit copy number.
        const auto longestTempName = static_cast<int32_t>((copies / "copy-99999.tmp").string().size() + 1);
        for (const FuzzAnswer& answer : set.answers) applyAnswer(host, answer, longestTempName);
        // The variable is set for this run only; the catch block clears it too, since run may
        // throw before the next call does.
        ploverdane_test::setEnvironment("PLOVERDANE_LOG", logFile.string());
        outcome.result = host.run();
        ploverdane_test::unsetEnvironment("PLOVERDANE_LOG");
        LastErrorInfo info{};
        MirvalenGetLastErrorInfo(&info);
        outcome.violation = brokenRule(set, outcome.result, info, host, writer,
                                       ploverdane_test::withNewlineEnds(ploverdane_test::readFileText(logFile)));
    } catch (const std::exception& failure) {
        ploverdane_test::unsetEnvironment("PLOVERDANE_LOG");
        outcome.violation = std::string("the harness failed: ") + failure.what();
    }
    return outcome;
}

} // namespace ploverdane_fuzz
