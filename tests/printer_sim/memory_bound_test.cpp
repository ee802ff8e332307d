// What reading a long job costs in memory: the decoder and the simulator print a page at a
// time, so a job of 400 blank pages takes no more memory than one of 10. Every C++
// allocation of this test program is counted by the replacement operator new below (the
// JBIG decoder's own state is allocated and freed within each plane).
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <sstream>

#include "platform/net/tcp.h"
#include "printer_sim/job_decoder.h"
#include "printer_sim/job_fixtures.h"
#include "printer_sim/printer_sim.h"
#include "support/temp_machine_root.h"

namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* counted(void* p) {
    if (p == nullptr) throw std::bad_alloc();
    const std::size_t now = liveBytes += malloc_usable_size(p);
    std::size_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void release(void* p) noexcept {
    if (p == nullptr) return;
    liveBytes -= malloc_usable_size(p);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return counted(std::malloc(n == 0 ? 1 : n)); }
void* operator new[](std::size_t n) { return counted(std::malloc(n == 0 ? 1 : n)); }
void* operator new(std::size_t n, std::align_val_t a) {
    const auto align = static_cast<std::size_t>(a);
    return counted(std::aligned_alloc(align, (n + align - 1) / align * align));
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

namespace kvx::printer_sim {
namespace {

// The pages are small, for the test's speed; what is measured is that the memory does not
// grow with the number of pages. Both planes of one page, decoded:
constexpr std::uint32_t kSide = 512;
constexpr std::size_t kOnePage = 2 * std::size_t{kSide / 8} * kSide;
// What may grow with the pages is the job's report (a page's numbers and three file paths, a
// few KB); planes kept for 390 more pages would add 390 times kOnePage (25 MB). The bound
// allows an eighth of that.
constexpr std::size_t kReportGrowth = 390 * kOnePage / 8;

// How far the live allocations rose above where they stood when `work` began.
template <typename Work>
std::size_t peakRise(Work work) {
    const std::size_t before = liveBytes.load();
    peakBytes = before;
    work();
    return peakBytes.load() - before;
}

// A page's files are looked at and removed as it is printed, so a long job needs little disk.
void removeFiles(const PageReport& page) {
    EXPECT_TRUE(std::filesystem::exists(page.sheetFile)) << page.sheetFile;
    for (const auto& file : {page.blackFile, page.redFile, page.sheetFile}) std::filesystem::remove(file);
}

TEST(DecodeMemory, FourHundredBlankPagesDecodeInTheMemoryOfOne) {
    test::TempMachineRoot root;
    auto decode = [&](int pages) {
        const std::string stream = testing::job(std::vector<std::string>(static_cast<std::size_t>(pages), testing::blankPage(kSide, kSide)));
        std::istringstream in(stream);
        JobReport report;
        const std::size_t rise = peakRise([&] { report = decodeJobStream(in, root.dir(), "blank", 1, {}, removeFiles); });
        EXPECT_TRUE(report.ok) << report.error;
        EXPECT_EQ(report.pages.size(), static_cast<std::size_t>(pages));
        return rise;
    };
    const std::size_t ten = decode(10);
    const std::size_t fourHundred = decode(400);
    // Kept whole, 400 pages' planes would take 400 times kOnePage (26 MB; of A4 pages, 3.5 GB).
    EXPECT_LT(fourHundred, ten + kReportGrowth) << "10 pages: " << ten << " bytes, 400 pages: " << fourHundred;
    std::printf("peak rise decoding 10 pages: %zu bytes, 400 pages: %zu bytes (one page's planes: %zu)\n", ten,
                fourHundred, kOnePage);
    EXPECT_GE(ten, kOnePage) << "the count sees the decoded planes";
}

TEST(DecodeMemory, TheSimulatorPrintsFourHundredBlankPagesInTheMemoryOfOne) {
    test::TempMachineRoot root;
    auto print = [&](int pages) {
        const std::string stream = testing::job(std::vector<std::string>(static_cast<std::size_t>(pages), testing::blankPage(kSide, kSide)));
        JobReport report;
        const std::size_t rise = peakRise([&] {
            PrinterSim sim;
            auto sink = std::make_shared<DecodingJobSink>(root.dir() / std::to_string(pages));
            sim.setJobSink(sink);
            auto port = sim.listenTcp(0);
            ASSERT_TRUE(port);
            auto client = platform::net::TcpStream::connect("127.0.0.1", *port, 5000);
            ASSERT_TRUE(client);
            std::string_view rest = stream;
            for (int i = 0; i < 100000 && sink->reports().empty(); ++i) {
                if (!rest.empty()) {
                    auto sent = client->sendAvailable(rest);
                    ASSERT_TRUE(sent);
                    rest.remove_prefix(*sent);
                }
                sim.pump(Millis{0});
                for (const auto& entry : std::filesystem::directory_iterator(root.dir() / std::to_string(pages))) {
                    if (entry.path().extension() != ".log") std::filesystem::remove(entry.path());
                }
            }
            ASSERT_EQ(sink->reports().size(), 1u);
            report = sink->reports()[0];
        });
        EXPECT_TRUE(report.ok) << report.error;
        EXPECT_EQ(report.pages.size(), static_cast<std::size_t>(pages));
        return rise;
    };
    const std::size_t ten = print(10);
    const std::size_t fourHundred = print(400);
    EXPECT_LT(fourHundred, ten + kReportGrowth) << "10 pages: " << ten << " bytes, 400 pages: " << fourHundred;
    std::printf("peak rise printing 10 pages: %zu bytes, 400 pages: %zu bytes (one page's planes: %zu)\n", ten,
                fourHundred, kOnePage);
}

}  // namespace
}  // namespace kvx::printer_sim
