// Plane coding: the page planes on their way from the band or page rasters to the page
// stream. The banded path collects band rows in plane bitmap files in the Windows
// temporary folder and finishes the page with `ImageManage`; the non-banded path codes the
// whole page with `SaveBitmap`. Every plane is coded with JBIG-KIT into a coded file,
// read back, and sent as blocks.
//
// The temporary names are fixed per build, so their use is serialised between jobs, threads
// and processes by `PlaneFileLock`.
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
#include "render/stream/page_stream.h"

namespace kvx::render {

// Bytes per row of a 1-bit raster: whole 32-bit words.
constexpr std::uint32_t planeStride(std::uint32_t width) { return ((width + 31) / 32) * 4; }

// A page plane in memory: `height` rows of `stride` bytes, first pixel in the most
// significant bit, first row at the top; a bit 1 is toner.
struct PlaneRaster {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;
    platform::PageBytes bits;
};

enum class PlaneColour { Black, Red };

// Windows paths of the temporary files.
std::string planeBitmapPath(const BuildProfile& profile, PlaneColour plane);  // TempRedelseFile.bmp …
std::string codedPlanePath(const BuildProfile& profile, PlaneColour plane);   // RedelseFile001.jbg …
std::string codedPagePath(const void* surfaceBits);                           // "%d.jbg"

// ---- JBIG coder -------------------------------------------------------------------------

enum class CodeStatus { Ok, BadSize, NoMemory, FileNotCreated, WriteFailed };

// Codes `height` rows of `width` pixels (rows of planeStride(width) bytes; the width is
// coded rounded up to a multiple of 32) with JBIG-KIT's default parameters. The encoder
// may use `rows` as its working image.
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
// Appends band rows (1 = toner, rows of planeStride(width) bytes) to a plane bitmap.
bool appendPlaneRows(const BuildProfile& profile, PlaneColour plane, std::span<const std::uint8_t> rows);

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

// ---- Page end of the banded path ---------------------------------------------------------

// Steps of other parts applied to a plane at page end; an empty one is skipped.
struct PlaneFinishing {
    std::function<void(PlaneRaster&)> turn180;    // colour pages that are turned
    std::function<void(PlaneRaster&)> watermark;  // the black plane only
    std::function<void(PlaneRaster&)> zoom;       // may replace the raster's contents
};

struct BandedPageEnd {
    PageOrigin origin;
    BandGeometry lastBand;
    bool turnPage = false;   // DSided set, ds_edge 0 and an odd page count
    PlaneFinishing finishing;
    ReadBackPolicy readBack;
};

// `ImageManage`: reads the plane bitmaps back, finishes, codes and sends the page object.
// False when the page failed (it is then traced; see the definition for what was sent).
bool ImageManage(PageStreamWriter& writer, const BuildProfile& profile, const BandedPageEnd& page,
                 std::uint16_t& pageNumber);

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

// One finished page (or poster tile) of the non-banded path, coded and sent as a page object
// (`SaveBitmap`, then `Send_JBIG_File` with the output width stride x 8). A page that cannot
// be coded is sent blank, so neither uncoded pixels nor a broken page object reach the
// printer; false then. `rasterSpent`: nothing reads the raster afterwards (SaveSpentBitmap).
bool codeAndSendWholePage(PageStreamWriter& writer, const PageOrigin& origin, const void* surfaceBits,
                          std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                          std::span<std::uint8_t> raster, std::uint16_t& pageNumber, bool rasterSpent = false);

// ---- A banded page in progress -------------------------------------------------------------

// Held by the page device from StartBanding to the page's end: the lock on the temporary
// files and the band geometry the page end needs.
struct BandedPlanes {
    std::optional<PlaneFileLock> lock;
    BandGeometry band;
};

// StartBanding: takes the lock (waiting for another job's page to end) and creates the plane
// bitmaps. If the lock cannot be had in time the page goes on without it (traced).
BandedPlanes startBandedPlanes(const BuildProfile& profile, const BandGeometry& firstBand);

}  // namespace kvx::render
