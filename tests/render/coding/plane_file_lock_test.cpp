// The lock over the temporary plane files: two jobs at once keep their pages intact, and
// a holder in another process makes a job wait.
#include <gtest/gtest.h>

#include <thread>

#include "platform/process/named_mutex.h"
#include "render/coding/plane_test_support.h"
#include "render/job/page_job.h"
#include "support/temp_machine_root.h"

namespace kvx::test {
namespace {

using render::PlaneFileLock;

TEST(PlaneFileLock, WaitsForAHolderInAnotherProcess) {
    TempMachineRoot root;
    // What another process's page would hold.
    auto foreign = platform::NamedMutex::create(render::kPlaneFileMutexName);
    ASSERT_TRUE(foreign.owned());

    int polls = 0;
    PlaneFileLock::Waiting waiting;
    waiting.sleep = [&](std::chrono::milliseconds) {
        if (++polls == 3) foreign.release();
    };
    auto lock = PlaneFileLock::acquire(waiting);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->held());
    EXPECT_EQ(polls, 3);
    // Now held here: another process would be kept out.
    EXPECT_FALSE(platform::NamedMutex::create(render::kPlaneFileMutexName).owned());
    lock->release();
    EXPECT_TRUE(platform::NamedMutex::create(render::kPlaneFileMutexName).owned());
}

TEST(PlaneFileLock, GivesUpAfterItsTimeoutAndStaysUsable) {
    TempMachineRoot root;
    auto foreign = platform::NamedMutex::create(render::kPlaneFileMutexName);
    ASSERT_TRUE(foreign.owned());
    int polls = 0;
    PlaneFileLock::Waiting waiting;
    waiting.timeout = std::chrono::milliseconds(100);
    waiting.pollInterval = std::chrono::milliseconds(20);
    waiting.sleep = [&](std::chrono::milliseconds) { ++polls; };
    EXPECT_FALSE(PlaneFileLock::acquire(waiting));
    EXPECT_EQ(polls, 5);
    foreign.release();
    auto lock = PlaneFileLock::acquire();
    EXPECT_TRUE(lock && lock->held());
}

TEST(PlaneFileLock, SecondThreadWaitsUntilTheFirstReleases) {
    TempMachineRoot root;
    auto first = PlaneFileLock::acquire();
    ASSERT_TRUE(first);
    std::atomic<bool> gotIt{false};
    std::thread second([&] {
        auto lock = PlaneFileLock::acquire();
        gotIt = lock.has_value();
    });
    // The second thread cannot have it while the first holds it, however long it tries.
    for (int i = 0; i < 100; ++i) std::this_thread::yield();
    EXPECT_FALSE(gotIt);
    first->release();
    second.join();
    EXPECT_TRUE(gotIt);
}

// One job: banded monochrome pages, each held under the lock from StartBanding to its end,
// band rows appended with pauses so that another job runs in between.
std::vector<pagestream::Page> runJob(std::uint32_t seed, int pages, std::vector<render::PlaneRaster>& planes) {
    SpoolRecorder spool;
    render::ProcessState state;
    for (int p = 0; p < pages; ++p) {
        render::BandGeometry band{false, 512, 16, 600, 512, 160};
        auto lock = PlaneFileLock::acquire();
        EXPECT_TRUE(lock);
        EXPECT_TRUE(render::createPlaneBitmaps(usbProfile(), band));
        auto plane = patternPlane(512, 160, seed * 100 + static_cast<std::uint32_t>(p));
        for (std::uint32_t y = 0; y < plane.height; y += 16) {
            auto from = plane.bits.begin() + std::ptrdiff_t{y} * plane.stride;
            EXPECT_TRUE(render::appendPlaneRows(usbProfile(), render::PlaneColour::Black,
                                                std::span(&*from, std::size_t{16} * plane.stride)));
            std::this_thread::yield();
        }
        render::PageJob job(usbProfile(), render::decodeSettings(nullptr, nullptr), nullptr, state, spool.sink());
        EXPECT_TRUE(render::ImageManage(job, band));
        lock.reset();
        planes.push_back(std::move(plane));
    }
    auto read = spool.read();
    EXPECT_TRUE(read.ok()) << read.error->describe();
    return read.pages;
}

TEST(PlaneFileLock, TwoConcurrentJobsKeepTheirPagesIntact) {
    TempMachineRoot root;
    constexpr int kPages = 4;
    std::vector<render::PlaneRaster> planesA, planesB;
    std::vector<pagestream::Page> pagesA, pagesB;
    std::thread a([&] { pagesA = runJob(1, kPages, planesA); });
    std::thread b([&] { pagesB = runJob(2, kPages, planesB); });
    a.join();
    b.join();
    ASSERT_EQ(pagesA.size(), std::size_t{kPages});
    ASSERT_EQ(pagesB.size(), std::size_t{kPages});
    for (int p = 0; p < kPages; ++p) {
        EXPECT_EQ(compareDecoded(pagesA[p].black->image, planesA[p]), "") << "job A page " << p + 1;
        EXPECT_EQ(compareDecoded(pagesB[p].black->image, planesB[p]), "") << "job B page " << p + 1;
    }
}

TEST(PlaneFileLock, BandedPageHoldsItFromStartToEnd) {
    TempMachineRoot root;
    render::BandGeometry band{false, 64, 8, 600, 64, 8};
    std::optional<render::BandedPlanes> page = render::startBandedPlanes(usbProfile(), band);
    ASSERT_TRUE(page->lock && page->lock->held());
    EXPECT_EQ(root.readHostFile("C:\\Windows\\Temp\\TempRedelseFile.bmp").size(), 62u);
    EXPECT_FALSE(platform::NamedMutex::create(render::kPlaneFileMutexName).owned());
    page.reset();  // the page device lets go at the page's end
    EXPECT_TRUE(platform::NamedMutex::create(render::kPlaneFileMutexName).owned());
}

}  // namespace
}  // namespace kvx::test
