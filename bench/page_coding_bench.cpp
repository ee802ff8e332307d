// Coding and sending one monochrome A4 page through the banded path (plane bitmap file,
// JBIG coder, coded file read back, blocks to the spooler) against JBIG-KIT coding the same
// plane in memory, in the same run; and the fast plane coder alone against JBIG-KIT alone. Pages are the shared benchmark pages, rendered once
// with Ghostscript at 600 dpi into the build folder.
#include <benchmark/benchmark.h>

extern "C" {
#include <jbig.h>
}

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_pages.h"
#include "jbig/jbig_encoder.h"
#include "platform/fs/paths.h"
#include "render/coding/plane_bitmap_file.h"
#include "render/coding/plane_coding.h"
#include "render/job/page_job.h"
#include "support/temp_machine_root.h"

namespace {

using kvx::render::PlaneRaster;

constexpr std::uint32_t kWidth = 4960;
constexpr std::uint32_t kHeight = 7016;
constexpr std::uint32_t kBandRows = 128;

// A PBM (P4) page as a plane: rows of 620 bytes, a bit 1 is black.
PlaneRaster loadPage(const std::string& name) {
    const kvx::bench::PnmImage image =
        kvx::bench::readPnm(kvx::bench::renderPage(name, kWidth, kHeight, kvx::bench::PageDevice::Pbm));
    if (image.magic != "P4" || image.width != static_cast<int>(kWidth) || image.height != static_cast<int>(kHeight)) {
        std::fprintf(stderr, "unexpected page %s\n", name.c_str());
        std::exit(1);
    }
    PlaneRaster p;
    p.width = kWidth;
    p.height = kHeight;
    p.stride = kvx::render::rasterStride(kWidth);
    p.bits.assign(std::size_t{p.stride} * kHeight, 0);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        std::copy_n(image.row(static_cast<int>(y)), image.rowBytes, p.bits.data() + std::size_t{p.stride} * y);
    }
    return p;
}

const PlaneRaster& page(const std::string& name) {
    static std::map<std::string, PlaneRaster> pages;
    auto it = pages.find(name);
    if (it == pages.end()) it = pages.emplace(name, loadPage(name)).first;
    return it->second;
}

// JBIG-KIT alone: the plane coded into memory with default parameters.
std::size_t encodeInProcess(PlaneRaster& plane, std::vector<std::uint8_t>& out) {
    out.clear();
    unsigned char* planes[1] = {plane.bits.data()};
    jbg_enc_state state;
    jbg_enc_init(&state, plane.width, plane.height, 1, planes,
                 [](unsigned char* start, std::size_t len, void* target) {
                     auto* v = static_cast<std::vector<std::uint8_t>*>(target);
                     v->insert(v->end(), start, start + len);
                 },
                 &out);
    jbg_enc_out(&state);
    jbg_enc_free(&state);
    return out.size();
}

// The plane bitmap file of a banded page, written band by band as the bands arrive.
void writePlaneFile(const PlaneRaster& plane, const kvx::render::BandGeometry& band) {
    const kvx::BuildProfile& profile = kvx::usbProfile();
    kvx::render::createPlaneBitmaps(profile, band);
    for (std::uint32_t y = 0; y < plane.height; y += kBandRows) {
        std::uint32_t rows = std::min(kBandRows, plane.height - y);
        kvx::render::appendPlaneRows(
            profile, kvx::render::PlaneColour::Black,
            std::span(plane.bits.data() + std::size_t{y} * plane.stride, std::size_t{rows} * plane.stride));
    }
}

kvx::render::BandGeometry bandsOf(const PlaneRaster& plane) {
    return {false, plane.width, kBandRows, 600, plane.width, plane.height};
}

// The whole banded page: lock, plane bitmap, bands, page end with coding and blocks.
std::size_t codeAndSend(const PlaneRaster& plane, std::string& spool) {
    const kvx::BuildProfile& profile = kvx::usbProfile();
    spool.clear();
    auto lock = kvx::render::PlaneFileLock::acquire();
    writePlaneFile(plane, bandsOf(plane));
    kvx::render::ProcessState state;
    kvx::render::PageJob job(profile, kvx::render::decodeSettings(nullptr, nullptr), nullptr, state,
                             [&](const void* data, std::uint32_t size) {
                                 spool.append(static_cast<const char*>(data), size);
                                 return size;
                             });
    kvx::render::ImageManage(job, bandsOf(plane));
    return spool.size();
}

// The plane bitmap file alone, as the banded path must keep it: written band by band and read
// back whole, without coding. For a blank page this is the floor under the path's ratio.
std::size_t planeFileRoundTrip(const PlaneRaster& plane) {
    const kvx::BuildProfile& profile = kvx::usbProfile();
    auto lock = kvx::render::PlaneFileLock::acquire();
    writePlaneFile(plane, bandsOf(plane));
    auto back = kvx::render::readPlaneBitmap(profile, kvx::render::PlaneColour::Black, plane.height);
    std::filesystem::remove(kvx::platform::hostPath(kvx::render::planeBitmapPath(profile, kvx::render::PlaneColour::Black)));
    return back ? back->bits.size() : 0;
}

struct Root {
    kvx::test::TempMachineRoot root;
};
Root& machine() {
    static Root r;
    return r;
}

// The process's peak resident memory in MiB (Linux). Run one benchmark per process
// (--benchmark_filter) to compare the two paths' peaks.
double memoryMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024.0;
    }
    return 0;
}

void BM_JbigKitInProcess(benchmark::State& state, const char* name) {
    PlaneRaster plane = page(name);
    std::vector<std::uint8_t> out;
    out.reserve(1 << 20);
    for (auto _ : state) benchmark::DoNotOptimize(encodeInProcess(plane, out));
    state.counters["bytes"] = static_cast<double>(out.size());
    state.counters["process_peak_MiB"] = memoryMiB("VmHWM:");
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The fast coder alone, into memory: the same bytes as JBIG-KIT's (checked once here too).
std::size_t encodeFast(const PlaneRaster& plane, kvx::jbig::BilevelEncoder& encoder, std::vector<std::uint8_t>& out) {
    out.clear();
    const kvx::jbig::BilevelImage image{plane.bits, plane.stride * 8, plane.height, plane.stride};
    if (kvx::jbig::encodeBilevel(encoder, image, out) != kvx::jbig::EncodeStatus::Ok) std::exit(1);
    return out.size();
}

void BM_FastCoderInProcess(benchmark::State& state, const char* name) {
    const PlaneRaster& plane = page(name);
    kvx::jbig::BilevelEncoder encoder;
    std::vector<std::uint8_t> out;
    out.reserve(1 << 20);
    for (auto _ : state) benchmark::DoNotOptimize(encodeFast(plane, encoder, out));
    state.counters["bytes"] = static_cast<double>(out.size());
    state.counters["process_peak_MiB"] = memoryMiB("VmHWM:");
}

// The two coders alternating in one loop; "speedup" is JBIG-KIT's time over the fast coder's.
void BM_FastCoderSpeedup(benchmark::State& state, const char* name) {
    const PlaneRaster& source = page(name);
    PlaneRaster plane = source;
    kvx::jbig::BilevelEncoder encoder;
    std::vector<std::uint8_t> reference, fast;
    // Processor time of this thread: on a shared machine the wall clock also counts others' turns.
    double jbigKit = 0, ours = 0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        encodeInProcess(plane, reference);
        const double t1 = threadSeconds();
        encodeFast(source, encoder, fast);
        const double t2 = threadSeconds();
        jbigKit += t1 - t0;
        ours += t2 - t1;
    }
    if (reference != fast) state.SkipWithError("the fast coder's bytes differ from JBIG-KIT's");
    state.counters["speedup"] = jbigKit / ours;
}

void BM_CodeAndSendPage(benchmark::State& state, const char* name) {
    machine();
    const PlaneRaster& plane = page(name);
    std::string spool;
    spool.reserve(1 << 20);
    for (auto _ : state) benchmark::DoNotOptimize(codeAndSend(plane, spool));
    state.counters["spooled"] = static_cast<double>(spool.size());
    state.counters["process_peak_MiB"] = memoryMiB("VmHWM:");
}

// Both in one loop, alternating, so that the ratio is taken under the same conditions.
void BM_Ratio(benchmark::State& state, const char* name) {
    machine();
    const PlaneRaster& source = page(name);
    PlaneRaster plane = source;
    std::vector<std::uint8_t> out;
    std::string spool;
    using Clock = std::chrono::steady_clock;
    Clock::duration inProcess{}, whole{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        encodeInProcess(plane, out);
        auto t1 = Clock::now();
        codeAndSend(source, spool);
        auto t2 = Clock::now();
        inProcess += t1 - t0;
        whole += t2 - t1;
    }
    state.counters["ratio"] = std::chrono::duration<double>(whole).count() /
                              std::chrono::duration<double>(inProcess).count();
}

void BM_PlaneFileOnly(benchmark::State& state, const char* name) {
    machine();
    const PlaneRaster& plane = page(name);
    for (auto _ : state) benchmark::DoNotOptimize(planeFileRoundTrip(plane));
}

BENCHMARK_CAPTURE(BM_JbigKitInProcess, text, "text")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FastCoderInProcess, text, "text")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FastCoderSpeedup, text, "text")->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_CodeAndSendPage, text, "text")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ratio, text, "text")->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_JbigKitInProcess, mixed, "mixed")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FastCoderInProcess, mixed, "mixed")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FastCoderSpeedup, mixed, "mixed")->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_CodeAndSendPage, mixed, "mixed")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ratio, mixed, "mixed")->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_JbigKitInProcess, blank, "blank")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FastCoderInProcess, blank, "blank")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FastCoderSpeedup, blank, "blank")->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_CodeAndSendPage, blank, "blank")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ratio, blank, "blank")->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_PlaneFileOnly, blank, "blank")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
