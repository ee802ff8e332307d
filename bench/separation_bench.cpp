// Separation of the colour benchmark page (600 dpi A4, rendered once with Ghostscript into
// the build folder) band by band into its black and red planes, against JBIG-KIT coding
// those two planes in memory, in the same run.
#include <benchmark/benchmark.h>

extern "C" {
#include <jbig.h>
}

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <string>
#include <vector>

#include "bench_pages.h"
#include "jbig/jbig_encoder.h"
#include "render/separation/separation.h"

namespace {

using namespace kvx::render;

constexpr std::int32_t kWidth = 4960;
constexpr std::int32_t kHeight = 7016;

// The page as one 24-bit surface: PPM rows of 4960 pixels are 14880 bytes, already a whole
// number of 32-bit words, so every band is a slice of it.
const std::vector<std::uint8_t>& colourPage() {
    static const std::vector<std::uint8_t> page = [] {
        const kvx::bench::PnmImage image =
            kvx::bench::readPnm(kvx::bench::renderPage("color", kWidth, kHeight, kvx::bench::PageDevice::Ppm));
        if (image.magic != "P6" || image.width != kWidth || image.height != kHeight || image.maxval != 255) {
            std::fprintf(stderr, "unexpected colour page\n");
            std::exit(1);
        }
        const std::size_t stride = colorRowBytes(kWidth);
        std::vector<std::uint8_t> bits(stride * kHeight);
        for (int y = 0; y < kHeight; ++y) {
            std::copy_n(image.row(y), image.rowBytes, bits.data() + stride * static_cast<std::size_t>(y));
        }
        return bits;
    }();
    return page;
}

class VectorSink : public PlaneRowSink {
public:
    bool appendRows(const std::uint8_t* rows, std::size_t bytes) override {
        bits.insert(bits.end(), rows, rows + bytes);
        return true;
    }
    std::vector<std::uint8_t> bits;
};

struct Planes {
    VectorSink black, red;
};

// All bands of the page, as NextBand would hand them over. With `textInEveryBand` each band
// comes with a text snapshot taken when the band was complete (text drawn last everywhere).
void separatePage(std::int32_t bandRows, Planes& planes, bool textInEveryBand = false) {
    const std::vector<std::uint8_t>& page = colourPage();
    planes.black.bits.clear();
    planes.red.bits.clear();
    planes.black.bits.reserve(rasterStride<std::size_t>(kWidth) * kHeight);
    planes.red.bits.reserve(rasterStride<std::size_t>(kWidth) * kHeight);
    ScreenPhases phases;
    for (std::int32_t top = 0; top < kHeight; top += bandRows) {
        const std::int32_t rows = std::min(bandRows, kHeight - top);
        const std::span<const std::uint8_t> band(page.data() + colorRowBytes(kWidth) * top,
                                                 colorRowBytes(kWidth) * rows);
        SaveColorBmp(ColorBand{band, kWidth, rows}, ColorSeparation{},
                     TextSnapshot{band, textInEveryBand}, phases, planes.black, planes.red);
    }
}

std::size_t encode(std::vector<std::uint8_t>& plane, std::vector<std::uint8_t>& out) {
    out.clear();
    unsigned char* planes[1] = {plane.data()};
    jbg_enc_state state;
    jbg_enc_init(&state, kWidth, kHeight, 1, planes,
                 [](unsigned char* start, std::size_t len, void* target) {
                     auto* v = static_cast<std::vector<std::uint8_t>*>(target);
                     v->insert(v->end(), start, start + len);
                 },
                 &out);
    jbg_enc_out(&state);
    jbg_enc_free(&state);
    return out.size();
}

void BM_SeparateColourPage(benchmark::State& state) {
    colourPage();
    Planes planes;
    for (auto _ : state) {
        separatePage(static_cast<std::int32_t>(state.range(0)), planes);
        benchmark::DoNotOptimize(planes.black.bits.data());
        benchmark::DoNotOptimize(planes.red.bits.data());
    }
    std::size_t black = 0, red = 0;
    for (std::uint8_t b : planes.black.bits) black += static_cast<std::size_t>(__builtin_popcount(b));
    for (std::uint8_t b : planes.red.bits) red += static_cast<std::size_t>(__builtin_popcount(b));
    state.counters["black_dots"] = static_cast<double>(black);
    state.counters["red_dots"] = static_cast<double>(red);
}
BENCHMARK(BM_SeparateColourPage)->Arg(512)->Arg(128)->Unit(benchmark::kMillisecond);

void BM_SeparateColourPageWithText(benchmark::State& state) {
    colourPage();
    Planes planes;
    for (auto _ : state) {
        separatePage(512, planes, true);
        benchmark::DoNotOptimize(planes.red.bits.data());
    }
}
BENCHMARK(BM_SeparateColourPageWithText)->Unit(benchmark::kMillisecond);

// The same page cut into full-height strips, as Unidrv bands a landscape page: each strip is
// a tall band whose plane rows are its columns. The strips are cut once, outside the timing.
void BM_SeparateColourPageTallBands(benchmark::State& state) {
    const std::int32_t stripWidth = static_cast<std::int32_t>(state.range(0));
    const std::vector<std::uint8_t>& page = colourPage();
    std::vector<std::vector<std::uint8_t>> strips;
    for (std::int32_t left = 0; left < kWidth; left += stripWidth) {
        const std::int32_t w = std::min(stripWidth, kWidth - left);
        std::vector<std::uint8_t> strip(colorRowBytes(w) * kHeight);
        for (std::int32_t y = 0; y < kHeight; ++y) {
            std::copy_n(page.data() + colorRowBytes(kWidth) * y + 3 * left, 3 * w,
                        strip.data() + colorRowBytes(w) * y);
        }
        strips.push_back(std::move(strip));
    }
    Planes planes;
    for (auto _ : state) {
        planes.black.bits.clear();
        planes.red.bits.clear();
        ScreenPhases phases;
        for (std::size_t i = 0; i < strips.size(); ++i) {
            const std::int32_t w = std::min(stripWidth, kWidth - static_cast<std::int32_t>(i) * stripWidth);
            SaveColorBmp(ColorBand{strips[i], w, kHeight}, ColorSeparation{}, TextSnapshot{}, phases,
                         planes.black, planes.red);
        }
        benchmark::DoNotOptimize(planes.red.bits.data());
    }
}
BENCHMARK(BM_SeparateColourPageTallBands)->Arg(512)->Unit(benchmark::kMillisecond);

// The reference: JBIG-KIT coding the page's two planes (the encoder works on its input, so
// each round codes fresh copies; the copies are not timed).
void BM_JbigEncodeTwoPlanes(benchmark::State& state) {
    Planes planes;
    separatePage(512, planes);
    std::vector<std::uint8_t> black, red, out;
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        black = planes.black.bits;
        red = planes.red.bits;
        state.ResumeTiming();
        bytes = encode(black, out) + encode(red, out);
    }
    state.counters["coded_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_JbigEncodeTwoPlanes)->Unit(benchmark::kMillisecond);

// The fast coder on the same two planes; it reads them without changing them.
std::size_t encodeFast(const std::vector<std::uint8_t>& plane, kvx::jbig::BilevelEncoder& encoder,
                       std::vector<std::uint8_t>& out) {
    out.clear();
    const std::size_t stride = rasterStride<std::size_t>(kWidth);
    const kvx::jbig::BilevelImage image{plane, static_cast<std::uint32_t>(stride * 8),
                                        static_cast<std::uint32_t>(kHeight), stride};
    if (kvx::jbig::encodeBilevel(encoder, image, out) != kvx::jbig::EncodeStatus::Ok) std::exit(1);
    return out.size();
}

void BM_FastEncodeTwoPlanes(benchmark::State& state) {
    Planes planes;
    separatePage(512, planes);
    kvx::jbig::BilevelEncoder encoder;
    std::vector<std::uint8_t> out;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = encodeFast(planes.black.bits, encoder, out) + encodeFast(planes.red.bits, encoder, out);
    }
    state.counters["coded_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FastEncodeTwoPlanes)->Unit(benchmark::kMillisecond);

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Both coders alternating on each plane, timed in this thread's processor time; "speedup" is
// JBIG-KIT's time over the fast coder's, per plane. The bytes must be the same.
void BM_FastCoderSpeedup(benchmark::State& state) {
    Planes planes;
    separatePage(512, planes);
    kvx::jbig::BilevelEncoder encoder;
    std::vector<std::uint8_t> copy, reference, fast;
    double jbigKit[2] = {}, ours[2] = {};
    bool same = true;
    for (auto _ : state) {
        int k = 0;
        for (const auto* plane : {&planes.black.bits, &planes.red.bits}) {
            state.PauseTiming();
            copy = *plane;
            state.ResumeTiming();
            const double t0 = threadSeconds();
            encode(copy, reference);
            const double t1 = threadSeconds();
            encodeFast(*plane, encoder, fast);
            const double t2 = threadSeconds();
            jbigKit[k] += t1 - t0;
            ours[k] += t2 - t1;
            same = same && reference == fast;
            ++k;
        }
    }
    if (!same) state.SkipWithError("the fast coder's bytes differ from JBIG-KIT's");
    state.counters["speedup_black"] = jbigKit[0] / ours[0];
    state.counters["speedup_red"] = jbigKit[1] / ours[1];
}
BENCHMARK(BM_FastCoderSpeedup)->Unit(benchmark::kMillisecond)->Iterations(20);

// Separation and coding together: the colour path's work without its temporary files.
void BM_SeparateAndEncode(benchmark::State& state) {
    Planes planes;
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        separatePage(512, planes);
        encode(planes.black.bits, out);
        encode(planes.red.bits, out);
    }
}
BENCHMARK(BM_SeparateAndEncode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
