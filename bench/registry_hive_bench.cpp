// Registry calls on a hive of many keys: one value read, and one small tree deleted (what
// removing the driver does a few dozen times), at a few hive sizes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/registry/registry.h"
#include "support/temp_machine_root.h"

namespace {

using namespace kvx;
namespace registry = platform::registry;

// `keys` sections of one value each below Software\Bench, then the small tree the delete
// removes.
std::string hiveText(std::int64_t keys) {
    std::string text;
    char line[96];
    for (std::int64_t i = 0; i < keys; ++i) {
        std::snprintf(line, sizeof line, "[Software\\Bench\\Key%07lld]\r\nValue=text %lld\r\n",
                      static_cast<long long>(i), static_cast<long long>(i));
        text += line;
    }
    text += "[Software\\Doomed\\A]\r\nValue=1\r\n[Software\\Doomed\\B\\C]\r\nValue=2\r\n";
    return text;
}

void BM_HiveReadOneValue(benchmark::State& state) {
    test::TempMachineRoot root;
    root.writeHostFile(registry::hivePath(registry::Hive::LocalMachine), hiveText(state.range(0)));
    char last[64];
    std::snprintf(last, sizeof last, "Software\\Bench\\Key%07lld", static_cast<long long>(state.range(0) - 1));
    for (auto _ : state) {
        auto value = registry::readString(registry::Hive::LocalMachine, last, "Value", 260);
        if (!value) state.SkipWithError("the value was not read");
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_HiveReadOneValue)->Arg(1000)->Arg(20000)->Arg(300000)->Unit(benchmark::kMillisecond);

void BM_HiveDeleteTree(benchmark::State& state) {
    test::TempMachineRoot root;
    const std::string text = hiveText(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        root.writeHostFile(registry::hivePath(registry::Hive::LocalMachine), text);
        state.ResumeTiming();
        if (registry::deleteTree(registry::Hive::LocalMachine, "Software\\Doomed") != registry::ERROR_SUCCESS) {
            state.SkipWithError("the tree was not deleted");
        }
    }
}
BENCHMARK(BM_HiveDeleteTree)->Arg(1000)->Arg(20000)->Arg(300000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
