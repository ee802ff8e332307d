// The shared state file grown large (50 MB of lines nobody reads): the page start's job
// information, and one value read, at a few file sizes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/build_profile.h"
#include "common/oemdev.h"
#include "common/shared_state.h"
#include "platform/profile/profile.h"
#include "render/accounting/accounting.h"
#include "support/temp_machine_root.h"

namespace {

using namespace kvx;

// About `megabytes` MB of key lines in a section of their own, then the sections a job uses.
std::string stateFileText(std::int64_t megabytes) {
    std::string text = "[Filler]\r\n";
    const std::size_t size = static_cast<std::size_t>(megabytes) << 20;
    text.reserve(size + 4096);
    char line[96];
    for (long long i = 0; text.size() < size; ++i) {
        std::snprintf(line, sizeof line, "Entry%09lld=some text of a line that nobody reads\r\n", i);
        text += line;
    }
    text += "[DRVMSG]\r\nmsgCode=1001\r\n[JobInfo]\r\nOS=2000\r\n";
    return text;
}

class StateFileRoot {
public:
    explicit StateFileRoot(std::int64_t megabytes) {
        std::filesystem::create_directories(root_.host(state::programFolder()));
        root_.writeHostFile(file(), stateFileText(megabytes));
    }
    std::string file() const { return state::sharedStatePath(usbProfile()); }

private:
    test::TempMachineRoot root_;
};

void BM_PageStartJobInfo(benchmark::State& run) {
    StateFileRoot root(run.range(0));
    platform::DEVMODEW publicDm{};
    publicDm.dmPaperSize = 9;
    publicDm.dmCopies = 1;
    OEMDEV settings{};
    for (auto _ : run) render::SetCurrentPage(usbProfile(), &publicDm, &settings);
    if (platform::profile::readText(root.file(), state::jobinfo::kSection, state::jobinfo::kOS, "", 16) != "2000") {
        run.SkipWithError("the job information was not written");
    }
}
BENCHMARK(BM_PageStartJobInfo)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_StateFileReadOneValue(benchmark::State& run) {
    StateFileRoot root(run.range(0));
    for (auto _ : run) {
        int code = platform::profile::readInt(root.file(), state::drvmsg::kSection, state::drvmsg::kMsgCode, 0);
        if (code != 1001) run.SkipWithError("the value was not read");
        benchmark::DoNotOptimize(code);
    }
}
BENCHMARK(BM_StateFileReadOneValue)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
