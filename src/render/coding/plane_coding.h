// Plane coding: the page planes on their way from the band or page rasters to coded bytes.
// The banded path collects band rows in plane bitmap files in the Windows temporary folder,
// which the page job reads back at the page's end; the non-banded path codes the whole page
// with `SaveBitmap`. Every plane is coded by `codePlane` (plane_coder.h) into a coded file and
// read back.
//
// The temporary names are fixed per build, so their use is serialised between jobs, threads
// and processes by `PlaneFileLock`. They hold a printed page: each is made for its owner only
// and removed once its page is sent or has failed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/build_profile.h"
#include "platform/base/page_memory.h"
#include "render/coding/plane_coder.h"
#include "render/raster/raster.h"

namespace kvx::render {

// A page plane in memory: `height` rows of `stride` bytes, first pixel in the most
// significant bit, first row at the top; a bit 1 is toner.
struct PlaneRaster {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;
    platform::PageBytes bits;
};

enum class PlaneColour { Black, Red };

// What went wrong with a temporary file, for the traces: "cannot write NAME in the folder
// FOLDER (HOST FOLDER): SYSTEM ERROR", `error` an errno value.
std::string fileTrouble(std::string_view windowsPath, int error);
// The last such trouble of this thread's page, kept for the page step that fails because of
// it; taking it clears it.
void notePageFileTrouble(std::string text);
std::string takePageFileTrouble();

// Windows paths of the temporary files.
std::string planeBitmapPath(const BuildProfile& profile, PlaneColour plane);  // TempRedelseFile.bmp …
std::string codedPlanePath(const BuildProfile& profile, PlaneColour plane);   // RedelseFile001.jbg …
std::string codedPagePath(const void* surfaceBits);                           // "%d.jbg"

// ---- JBIG coder -------------------------------------------------------------------------

// `codePlane` (plane_coder.h) into a buffer of its own: `height` rows of `width` pixels,
// rows of rasterStride(width) bytes. The coder may use `rows` as its working image.
std::optional<std::vector<std::uint8_t>> codeJbig(std::span<std::uint8_t> rows, std::uint32_t width,
                                                  std::uint32_t height);
// The same, appended to a newly created file at `windowsPath`.
CodeStatus codeJbigFile(std::string_view windowsPath, std::span<std::uint8_t> rows, std::uint32_t width,
                        std::uint32_t height);

// A complete JBIG image of a blank plane (every stripe empty), for a page whose plane
// could not be coded: the page object stays whole and nothing stale is printed.
std::vector<std::uint8_t> blankJbigPlane(std::uint32_t width, std::uint32_t height);

// ---- Reading a coded file back ----------------------------------------------------------

struct ReadBackPolicy {
    int attempts = 3;                                   // the first read and two more
    std::chrono::milliseconds wait{3000};               // before each further attempt
    std::function<void(std::chrono::milliseconds)> sleep;  // empty: really sleep
};

// The file's bytes; nullopt when it cannot be read (or is empty) after every attempt.
std::optional<std::vector<std::uint8_t>> readCodedFile(std::string_view windowsPath,
                                                       const ReadBackPolicy& policy = {});

// ---- Plane bitmap files -----------------------------------------------------------------

// What StartBanding and the page end know about the page and its band surfaces.
struct BandGeometry {
    bool colour = false;                 // dmColor = 2
    std::uint32_t cx = 0;                // band surface size in pixels
    std::uint32_t cy = 0;
    std::int32_t printQuality = 600;     // dpi
    std::uint32_t horzRes = 0;           // ulHorzRes, ulVertRes of the private settings
    std::uint32_t vertRes = 0;
};

// The bitmap header's width and height written at StartBanding, from the first band.
struct PlaneSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
PlaneSize planeBitmapHeaderSize(const BandGeometry& firstBand);
// Width and height of the page at its end, from the last band; these are sent.
PlaneSize bandedPageSize(const BandGeometry& lastBand);

// StartBanding: creates the black-plane bitmap (and for colour jobs the red-plane bitmap)
// anew with its header. False when a file cannot be created.
bool createPlaneBitmaps(const BuildProfile& profile, const BandGeometry& firstBand);
// Appends band rows (1 = toner, rows of rasterStride(width) bytes) to a plane bitmap.
// False when not every byte reached the file: the page has lost rows and must fail.
bool appendPlaneRows(const BuildProfile& profile, PlaneColour plane, std::span<const std::uint8_t> rows);
// Removes the banded page's plane bitmaps and coded planes (both colours), once the page is
// sent or has failed: a printed page is not left behind in a shared folder.
void removePageFiles(const BuildProfile& profile);

// ---- The lock on the temporary files ----------------------------------------------------

// Held from StartBanding to the end of that page, and around each non-banded page coding:
// while it is held no other thread or process uses the temporary plane files.
class PlaneFileLock {
public:
    struct Waiting {
        std::chrono::milliseconds timeout{std::chrono::minutes(10)};
        std::chrono::milliseconds pollInterval{20};   // while another process holds it
        std::function<void(std::chrono::milliseconds)> sleep;  // empty: really sleep
    };
    // nullopt when the lock could not be had within the timeout.
    static std::optional<PlaneFileLock> acquire(const Waiting& waiting);
    static std::optional<PlaneFileLock> acquire() { return acquire(Waiting{}); }

    PlaneFileLock(PlaneFileLock&& other) noexcept;
    PlaneFileLock& operator=(PlaneFileLock&& other) noexcept;
    PlaneFileLock(const PlaneFileLock&) = delete;
    PlaneFileLock& operator=(const PlaneFileLock&) = delete;
    ~PlaneFileLock();

    void release();
    bool held() const { return held_; }

private:
    struct Named;
    PlaneFileLock() = default;
    bool held_ = false;
    std::unique_ptr<Named> named_;
};

// The name of the cross-process mutex behind PlaneFileLock (one for both builds: the red
// coded file has the same name in both).
inline constexpr std::string_view kPlaneFileMutexName = "KVX520_TempPlaneFiles";

// ---- The non-banded path -----------------------------------------------------------------

// `SaveBitmap`: codes one finished page raster (rows of `stride` bytes in memory order, the
// last row first on paper, a bit 1 white) through the coded file named after the surface's
// pixel buffer, and returns the coded page; the coded bytes stay in a buffer of their own,
// whatever the surface's size. nullopt when the page could not be coded.
std::optional<std::vector<std::uint8_t>> SaveBitmap(const void* surfaceBits, std::uint32_t width,
                                                    std::uint32_t height, std::uint32_t stride,
                                                    std::span<const std::uint8_t> raster,
                                                    const ReadBackPolicy& readBack = {});

// The same for a raster nothing reads afterwards: it becomes the coder's rows where it lies
// (when its rows are as long as the coder's), which spares a page-sized block and a copy.
std::optional<std::vector<std::uint8_t>> SaveSpentBitmap(const void* surfaceBits, std::uint32_t width,
                                                         std::uint32_t height, std::uint32_t stride,
                                                         std::span<std::uint8_t> raster,
                                                         const ReadBackPolicy& readBack = {});

// ---- A banded page in progress -------------------------------------------------------------

// Held by the page device from StartBanding to the page's end: the lock on the temporary
// files and the band geometry the page end needs.
struct BandedPlanes {
    std::optional<PlaneFileLock> lock;
    BandGeometry band;
    bool created = false;  // the plane bitmaps were made with their headers
};

// StartBanding: takes the lock (waiting for another job's page to end) and creates the plane
// bitmaps. If the lock cannot be had in time the page goes on without it (traced).
BandedPlanes startBandedPlanes(const BuildProfile& profile, const BandGeometry& firstBand);

}  // namespace kvx::render
