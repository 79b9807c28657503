// One run of Mirvalen over a stale set at the limits, per title set count:
// every title set has a menu VOB and nine title VOB files of 524,287 sectors
// (sparse), the Video Manager's title search pointers list 99 titles spread
// over the title sets, and every VTS_EA and VTS_SA is stale, so each run
// reads every field, measures every VOB file and patches every IFO and BUP.
//
// The host is the test host in memory mode: the patched copies go into
// buffers and the set on disk never changes, so every iteration does the
// whole job again. The set lives on a memory file system (the library opens
// its files by name), so the figures leave the disk out.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "ploverdane.h"
#include "support/set_builder.h"
#include "support/test_host.h"

namespace fs = std::filesystem;
using namespace ploverdane_test;

namespace {

constexpr uint32_t LARGEST_VOB_SECTORS = 524287;
constexpr unsigned TITLE_VOB_FILES = 9;
constexpr unsigned TITLES = 99;
// IFO sizes dvdauthor writes for such a set: a VMG with 99 titles, a title
// set with a menu and one title.
constexpr uint32_t VMG_IFO_SECTORS = 43;
constexpr uint32_t VTS_IFO_SECTORS = 9;
constexpr uint32_t MENU_VOB_SECTORS = 16;
// Far from any layout the set can have, so every field it stands for changes.
constexpr uint32_t STALE_ADDRESS = 7;

// A folder of its own on a memory file system, removed with the set in it.
class ScratchDir {
public:
    ScratchDir()
    {
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "ploverdane-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), pattern);
        path_ = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

SetPlan largeStaleSet(unsigned titleSetCount)
{
    SetPlan plan;
    plan.providerId = "DVDAuthor 0.7.2"; // not DVD-VR: title VOB totals are checked exactly
    plan.vmg.ifoSectors = VMG_IFO_SECTORS;
    plan.vmg.menuVob = MENU_VOB_SECTORS;
    for (unsigned t = 1; t <= titleSetCount; ++t) {
        TitleSetPlan vts =
            titleSet(std::vector<VobSize>(TITLE_VOB_FILES, LARGEST_VOB_SECTORS), MENU_VOB_SECTORS, VTS_IFO_SECTORS);
        vts.fields.vtsEa = STALE_ADDRESS;
        plan.titleSets.push_back(vts);
    }
    std::vector<Title> titles;
    for (unsigned i = 0; i < TITLES; ++i) {
        const unsigned vtsn = 1 + i % titleSetCount;
        const unsigned vtsTtn = 1 + i / titleSetCount;
        titles.push_back(Title{static_cast<uint8_t>(vtsn), static_cast<uint8_t>(vtsTtn), STALE_ADDRESS});
    }
    plan.titles = titles;
    return plan;
}

void BM_MirvalenRun(benchmark::State& state)
{
    unsetenv("PLOVERDANE_LOG");
    const auto titleSetCount = static_cast<unsigned>(state.range(0));
    ScratchDir dir;
    const BuiltSet set = build(largeStaleSet(titleSetCount), dir.path());
    HostOptions options;
    options.inMemory = true;
    const size_t expectedCopies = 2 * (titleSetCount + 1);

    for (auto _ : state) {
        // A host keeps every call and copy it saw: a fresh one per run, made
        // and dropped outside the timed part.
        state.PauseTiming();
        auto host = std::make_unique<TestHost>(set.dir, options);
        state.ResumeTiming();

        const int32_t result = host->run();

        state.PauseTiming();
        if (result != 0 || host->replacements().size() != expectedCopies) {
            state.SkipWithError(("run gave " + std::to_string(result) + " with " +
                                 std::to_string(host->replacements().size()) + " copies")
                                    .c_str());
            break;
        }
        host.reset();
        state.ResumeTiming();
    }
    state.counters["per_title_set"] =
        benchmark::Counter(static_cast<double>(titleSetCount),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_MirvalenRun)->ArgName("title_sets")->Arg(1)->Arg(10)->Arg(50)->Arg(99)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
