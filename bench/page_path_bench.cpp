// The render plug-in's page paths end to end, driven by the Unidrv host as a print job drives
// them, against JBIG-KIT coding the planes those paths send, in the same run:
// - a monochrome page sent whole (SendPage: darkening, document and output images, the copy at
//   100 %, coding through the temporary file and its read-back, blocks to the spooler);
// - the colour page banded (NextBand: separation of every band into both plane files; the last
//   band: both planes read back, coded and sent).
// The host's own work (copying rendered rows into the surface, which stands in for the graphics
// engine drawing the page) is timed apart: "ratio" leaves it out, "ratio_with_host" counts it on
// the path's side as an upper bound. Each ratio iteration times the path
// and the encode back to back in thread CPU time, so load on the machine affects both alike.
#include <benchmark/benchmark.h>

extern "C" {
#include <jbig.h>
}

#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_pages.h"
#include "common/oemdev_layout.h"
#include "pagestream/page_stream_reader.h"
#include "platform/unidrv/host.h"
#include "render/plugin.h"
#include "support/temp_machine_root.h"

namespace {

using namespace kvx;
using namespace kvx::platform;
using namespace kvx::platform::unidrv;

constexpr int kWidth = 4960;
constexpr int kHeight = 7016;

HRESULT usbGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
    return render::DllGetClassObject(usbProfile(), clsid, iid, object);
}
HRESULT canUnloadNow() { return render::DllCanUnloadNow(); }

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A rendered page as the host's page source: the PBM inverted (surface bit 1 is white), the
// PPM's red, green, blue samples padded to whole 32-bit words per row.
std::unique_ptr<MemoryPageSource> sourceOf(const bench::PnmImage& image) {
    const bool colour = image.magic == "P6";
    auto source = std::make_unique<MemoryPageSource>(image.width, image.height, colour ? BMF_24BPP : BMF_1BPP);
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* row = source->row(y);
        const std::uint8_t* in = image.row(y);
        for (std::size_t k = 0; k < image.rowBytes; ++k) row[k] = colour ? in[k] : static_cast<std::uint8_t>(~in[k]);
    }
    return source;
}

// One document open on an in-process plug-in; pages are printed into a byte counter.
class Job {
public:
    using Configure = void (*)(DEVMODEW& publicDm, OEMDEV& settings);

    explicit Job(bool colour, Configure configure = nullptr) {
        HostOptions options;
        options.clsid = render::CLSID_OEMRENDER;
        options.sink = [this](std::span<const std::uint8_t> bytes) {
            if (keep_) kept_.insert(kept_.end(), bytes.begin(), bytes.end());
            sent_ += bytes.size();
            return bytes.size();
        };
        std::string error;
        host_ = UnidrvHost::create(InProcServer::fromEntryPoints(&usbGetClassObject, &canUnloadNow), options, &error);
        if (!host_) throw std::runtime_error(error);
        host_->publicDevMode().dmColor = colour ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
        if (configure) configure(host_->publicDevMode(), *reinterpret_cast<OEMDEV*>(host_->privateBlock().data()));
        if (!host_->enable(&error) || !host_->startDoc()) throw std::runtime_error("cannot start the job: " + error);
        pageOptions_.path = colour ? PagePath::Bands : PagePath::Whole;
    }
    ~Job() {
        host_->endDoc();
        host_->disable();
        host_->release();
    }

    void print(PageSource& page) {
        std::string error;
        if (!host_->printPage(page, pageOptions_, &error)) throw std::runtime_error("page failed: " + error);
    }

    // The planes of every page object the page became, as the printer decodes them (bit 1
    // toner), to code with JBIG-KIT alone; canned red planes are constant data, not coded.
    std::vector<pagestream::Bitmap> planesOf(PageSource& page) {
        keep_ = true;
        kept_.clear();
        print(page);
        keep_ = false;
        pagestream::ReaderOptions options;
        options.skipUnknownItems = true;
        const auto read = pagestream::readPageStream(kept_, options);
        if (!read.ok() || read.pages.empty()) throw std::runtime_error("the page does not decode");
        std::vector<pagestream::Bitmap> planes;
        for (const auto& p : read.pages) {
            if (p.black) planes.push_back(p.black->image);
            if (p.red && !p.redCanned()) planes.push_back(p.red->image);
        }
        return planes;
    }

    std::size_t sent() const { return sent_; }

private:
    std::unique_ptr<UnidrvHost> host_;
    PageOptions pageOptions_;
    std::vector<std::uint8_t> kept_;
    bool keep_ = false;
    std::size_t sent_ = 0;
};

std::size_t encodeAlone(pagestream::Bitmap& plane) {
    std::size_t bytes = 0;
    unsigned char* planes[1] = {plane.bits.data()};
    jbg_enc_state state;
    jbg_enc_init(&state, plane.width, plane.height, 1, planes,
                 [](unsigned char*, std::size_t length, void* total) { *static_cast<std::size_t*>(total) += length; },
                 &bytes);
    jbg_enc_out(&state);
    jbg_enc_free(&state);
    return bytes;
}

// The page source with the time the host spends copying rows out of it: in a real spooler that
// is the graphics engine drawing the page, not the plug-in's work.
class TimedSource final : public PageSource {
public:
    explicit TimedSource(PageSource& inner) : inner_(inner) {}
    LONG width() const override { return inner_.width(); }
    LONG height() const override { return inner_.height(); }
    ULONG format() const override { return inner_.format(); }
    void readRows(LONG firstRow, LONG rowCount, std::uint8_t* rows, std::size_t stride) override {
        const double t0 = threadSeconds();
        inner_.readRows(firstRow, rowCount, rows, stride);
        seconds += threadSeconds() - t0;
    }
    double seconds = 0;

private:
    PageSource& inner_;
};

void posterOfFourTiles(DEVMODEW&, OEMDEV& settings) { settings.Poster = 2; }

// An A3 document: the plug-in reduces large papers to A4 by itself.
constexpr int kA3Width = 7016;
constexpr int kA3Height = 9920;
void a3Paper(DEVMODEW& dm, OEMDEV&) {
    dm.dmPaperSize = 8;
    dm.dmPaperWidth = 2970;
    dm.dmPaperLength = 4200;
}

void BM_PagePathRatio(benchmark::State& state, const char* name, bench::PageDevice device,
                      Job::Configure configure = nullptr, int width = kWidth, int height = kHeight) {
    test::TempMachineRoot root;
    const bool colour = device == bench::PageDevice::Ppm;
    auto source = sourceOf(bench::readPnm(bench::renderPage(name, width, height, device)));
    Job job(colour, configure);
    auto planes = job.planesOf(*source);
    TimedSource timed(*source);
    double pathSeconds = 0, encodeSeconds = 0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        job.print(timed);
        const double t1 = threadSeconds();
        for (auto& plane : planes) benchmark::DoNotOptimize(encodeAlone(plane));
        const double t2 = threadSeconds();
        pathSeconds += t1 - t0;
        encodeSeconds += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["path_ms"] = 1000 * pathSeconds / n;
    state.counters["host_rows_ms"] = 1000 * timed.seconds / n;
    state.counters["encode_ms"] = 1000 * encodeSeconds / n;
    // The plug-in's path without the host's drawing, and with it (an upper bound).
    state.counters["ratio"] = (pathSeconds - timed.seconds) / encodeSeconds;
    state.counters["ratio_with_host"] = pathSeconds / encodeSeconds;
}

BENCHMARK_CAPTURE(BM_PagePathRatio, text_whole, "text", bench::PageDevice::Pbm)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PagePathRatio, mixed_whole, "mixed", bench::PageDevice::Pbm)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PagePathRatio, blank_whole, "blank", bench::PageDevice::Pbm)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_PagePathRatio, text_poster4, "text", bench::PageDevice::Pbm, &posterOfFourTiles)
    ->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_PagePathRatio, text_a3_to_a4, "text", bench::PageDevice::Pbm, &a3Paper, kA3Width, kA3Height)
    ->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_PagePathRatio, color_banded, "color", bench::PageDevice::Ppm)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
