// Speed of the whole-page path's transforms against the JBIG-KIT encode of the same pages, in
// one run: the default path (document and output images, copy at 100 %), a four-tile poster and
// an A3 page reduced onto A4. The pages are the shared benchmark pages rendered by Ghostscript
// at 600 dpi when the benchmark starts.
//
// The path benchmarks code every page they produce with the same encoder and report, as the
// counter vs_encode, the path's thread CPU time over the encoder's share of it in the same
// iterations: a ratio that load on the machine disturbs far less than two separate timings.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <jbig.h>
}

#include "bench_pages.h"
#include "render/transform/page_geometry.h"
#include "render/transform/page_path.h"
#include "render/transform/raster_passes.h"

namespace {

using namespace kvx::render;

// A page as Unidrv hands it to SendPage: rows top-down, stride padded to 32 bits, bit 1 white.
struct Surface {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint8_t> bytes;
    ConstRasterView view() const { return {bytes.data(), width, height, stride}; }
};

// A raw PBM (1 = black) as a surface (1 = white).
Surface toSurface(const kvx::bench::PnmImage& image) {
    if (image.magic != "P4") throw std::runtime_error("not a raw PBM");
    Surface s;
    s.width = image.width;
    s.height = image.height;
    s.stride = rasterStride(image.width);
    s.bytes.assign(static_cast<std::size_t>(s.stride) * static_cast<std::size_t>(s.height), 0xFF);
    for (int y = 0; y < s.height; ++y) {
        const std::uint8_t* row = image.row(y);
        for (std::size_t k = 0; k < image.rowBytes; ++k) {
            s.bytes[static_cast<std::size_t>(y) * s.stride + k] = static_cast<std::uint8_t>(~row[k]);
        }
    }
    return s;
}

const Surface& page(const std::string& name, int width, int height) {
    static std::map<std::string, Surface> cache;
    const std::string key = name + std::to_string(width) + "x" + std::to_string(height);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    const auto file = kvx::bench::renderPage(name, width, height, kvx::bench::PageDevice::Pbm);
    return cache.emplace(key, toSurface(kvx::bench::readPnm(file))).first->second;
}

const Surface& a4Page(const std::string& name) { return page(name, 4960, 7016); }
const Surface& a3Page(const std::string& name) { return page(name, 7016, 9921); }

void countBytes(unsigned char*, std::size_t len, void* total) { *static_cast<std::size_t*>(total) += len; }

// JBIG-KIT, one layer, default parameters, on a plane with 1 = toner and rows of width / 8 bytes.
std::size_t encodePlane(std::uint8_t* plane, int width, int height) {
    std::size_t total = 0;
    jbg_enc_state state;
    unsigned char* planes[1] = {plane};
    jbg_enc_init(&state, static_cast<unsigned long>(width), static_cast<unsigned long>(height), 1, planes,
                 countBytes, &total);
    jbg_enc_out(&state);
    jbg_enc_free(&state);
    return total;
}

// The printer's polarity (1 = toner) of a finished page, as the coding step makes it.
void toTonerPlane(ConstRasterView p, std::vector<std::uint8_t>& plane) {
    plane.resize(p.byteSize());
    for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<std::uint8_t>(~p.data[i]);
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Codes each page it is handed; its plane buffer lives across iterations, as a coder's would
// across the pages of a job.
struct Coder {
    std::vector<std::uint8_t>& plane = buffer();
    std::size_t bytes = 0;
    int pages = 0;
    double encodeSeconds = 0;
    PageSink sink() {
        return [this](RasterView p, bool) {
            toTonerPlane(p, plane);
            const double start = threadSeconds();
            bytes += encodePlane(plane.data(), p.stride * 8, p.height);
            encodeSeconds += threadSeconds() - start;
            ++pages;
            return true;
        };
    }
    static std::vector<std::uint8_t>& buffer() {
        static std::vector<std::uint8_t> b;
        return b;
    }
};

// The planes the path sends for a page with the given settings, in the printer's polarity.
std::vector<std::vector<std::uint8_t>> outputPlanes(const Surface& s, PageDeviceInfo device, TransformSettings settings,
                                                    int& width, int& height) {
    std::vector<std::vector<std::uint8_t>> planes;
    const PageGeometry g = settlePageGeometry(device, settings);
    ImageProcessing(s.view(), device, settings, g,
                    [&](RasterView p, bool) {
                        planes.emplace_back();
                        toTonerPlane(p, planes.back());
                        width = p.stride * 8;
                        height = p.height;
                        return true;
                    },
                    heapAllocator());
    return planes;
}

PageDeviceInfo a3Device() {
    PageDeviceInfo d;
    d.paperSize = 8;
    d.paperWidth = 2970;
    d.paperLength = 4200;
    return d;
}

TransformSettings posterSettings() {
    TransformSettings s;
    s.poster = 2;
    return s;
}

void BM_EncodeA4(benchmark::State& state, std::string name) {
    int w = 0, h = 0;
    auto planes = outputPlanes(a4Page(name), PageDeviceInfo{}, TransformSettings{}, w, h);
    for (auto _ : state) benchmark::DoNotOptimize(encodePlane(planes[0].data(), w, h));
}

// Runs the whole-page path on a page with the given settings once per iteration.
void runPath(benchmark::State& state, const Surface& s, const PageDeviceInfo& device, const TransformSettings& base) {
    double pathSeconds = 0;
    double encodeSeconds = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        TransformSettings settings = base;
        const PageGeometry g = settlePageGeometry(device, settings);
        Coder coder;
        ImageProcessing(s.view(), device, settings, g, coder.sink(), heapAllocator());
        benchmark::DoNotOptimize(coder.bytes);
        pathSeconds += threadSeconds() - start;
        encodeSeconds += coder.encodeSeconds;
    }
    state.counters["vs_encode"] = encodeSeconds > 0 ? pathSeconds / encodeSeconds : 0;
}

void BM_WholePagePathA4(benchmark::State& state, std::string name) {
    runPath(state, a4Page(name), PageDeviceInfo{}, TransformSettings{});
}

void BM_EncodePosterTiles(benchmark::State& state) {
    int w = 0, h = 0;
    auto planes = outputPlanes(a4Page("text"), PageDeviceInfo{}, posterSettings(), w, h);
    for (auto _ : state) {
        for (auto& p : planes) benchmark::DoNotOptimize(encodePlane(p.data(), w, h));
    }
}

void BM_PosterPath(benchmark::State& state) { runPath(state, a4Page("text"), PageDeviceInfo{}, posterSettings()); }

void BM_EncodeA3ReducedOutput(benchmark::State& state) {
    int w = 0, h = 0;
    auto planes = outputPlanes(a3Page("text"), a3Device(), TransformSettings{}, w, h);
    for (auto _ : state) benchmark::DoNotOptimize(encodePlane(planes[0].data(), w, h));
}

void BM_A3ToA4Path(benchmark::State& state) { runPath(state, a3Page("text"), a3Device(), TransformSettings{}); }

// The scaler alone: the text page's output image scaled into an A4 output image at a ratio.
void BM_ZoomingPage(benchmark::State& state) {
    int w = 0, h = 0;
    auto planes = outputPlanes(a4Page("text"), PageDeviceInfo{}, TransformSettings{}, w, h);
    const int z = static_cast<int>(state.range(0));
    std::vector<std::uint8_t> out(planes[0].size());
    const ConstRasterView src(planes[0].data(), w, h, w / 8);
    const RasterView dst{out.data(), w, h, w / 8};
    for (auto _ : state) {
        Zooming_Page(src, dst, std::min(w * z / 100, w), std::min(h * z / 100, h), z, z, false, true, 1);
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(BM_ZoomingPage)->Arg(50)->Arg(72)->Arg(100)->Arg(141)->Arg(200)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_EncodeA4, text, std::string("text"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholePagePathA4, text, std::string("text"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodeA4, mixed, std::string("mixed"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholePagePathA4, mixed, std::string("mixed"))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePosterTiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosterPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeA3ReducedOutput)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_A3ToA4Path)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
