// What "&确认" of the watermark editor costs: the eight watermark files drawn and dithered for
// the default watermark and for the largest one, the whole-page canvas of the drawing's
// definition against the canvas that keeps only the squares the text reaches, and the eight files
// written into a machine root's program folder as the editor writes them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>

#include "common/oemdev.h"
#include "common/shared_state.h"
#include "platform/fs/paths.h"
#include "settings_ui/watermark_files.h"
#include "support/temp_machine_root.h"

namespace {

using namespace kvx;
using namespace kvx::settings_ui;

template <std::size_t N>
void putText(char16_t (&field)[N], std::u16string_view text) {
    std::fill(std::begin(field), std::end(field), u'\0');
    std::copy_n(text.begin(), std::min(text.size(), N - 1), field);
}

OverlaySettings watermark(bool largest) {
    OverlaySettings w{};
    w.intensity = 50;
    putText(w.text, largest ? u"机密文件 Confidential" : u"Confidential");
    putText(w.fontname, u"Arial");
    w.fontsize = largest ? 150 : 72;
    w.fontcolor = 0x808080;
    w.angle = 55;
    return w;
}

// The drawing's definition: every sheet drawn on a whole-page canvas, then dithered.
void BM_WholePageCanvas(benchmark::State& state) {
    const OverlaySettings w = watermark(state.range(0) != 0);
    for (auto _ : state) {
        for (const WatermarkSheet& sheet : kWatermarkSheets) {
            auto pixels = watermarkPixels(drawWatermarkCanvas(w, sheet));
            benchmark::DoNotOptimize(pixels.data());
        }
    }
}
BENCHMARK(BM_WholePageCanvas)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What the editor does: only the squares of each sheet that the text reaches.
void BM_DrawnSquaresOnly(benchmark::State& state) {
    const OverlaySettings w = watermark(state.range(0) != 0);
    for (auto _ : state) {
        const platform::gdi::Font font(watermarkFileFont(w));
        for (const WatermarkSheet& sheet : kWatermarkSheets) {
            auto pixels = watermarkFilePixels(w, font, sheet);
            benchmark::DoNotOptimize(pixels.data());
        }
    }
}
BENCHMARK(BM_DrawnSquaresOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// "&确认" as a whole: the eight files drawn and written into the program folder.
void BM_WriteEightFiles(benchmark::State& state) {
    test::TempMachineRoot root;
    std::filesystem::create_directories(root.host(state::programFolder()));
    const OverlaySettings w = watermark(state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(WriteWaterMarkFiles(w));
}
BENCHMARK(BM_WriteEightFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
