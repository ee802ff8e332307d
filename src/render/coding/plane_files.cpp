// The temporary plane bitmap files of the banded path and the coded files' names.
#include <array>
#include <cstring>
#include <fstream>
#include <new>
#include <utility>

#include "platform/base/trace.h"

#include "platform/fs/paths.h"
#include "platform/fs/private_file.h"
#include "render/coding/plane_bitmap_file.h"
#include "render/coding/plane_coding.h"

namespace kvx::render {
namespace {

// Builds the names of the page's working files in the system temporary folder, writes and reads
// the plane bitmap files the banded path fills, and removes them. createPlaneBitmaps writes a
// bitmap header to a black plane file and, on colour pages, to a red one. appendPlaneRows then
// adds band rows to the end of a plane file, and readPlaneBitmap reads a plane back as one raster
// sized by its header. Write failures in createPlaneBitmaps and appendPlaneRows are traced and
// also kept as a per-thread note, which takePageFileTrouble hands out once. removePageFiles
// deletes the plane and coded files of both colours.
std::string inTempFolder(std::string_view name) {
    return platform::joinWindowsPath(platform::knownFolderPath(platform::KnownFolder::Temp), name);
}

// Stores v little-endian, low byte first: 0x1234 gives at[0] = 0x34 and at[1] = 0x12.
void putLe16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void putLe32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Reads back what putLe32 writes, with at[0] as the lowest byte.
std::uint32_t getLe32(const std::uint8_t* at) {
    return std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
           (std::uint32_t{at[3]} << 24);
}

// A band is wide only when cx exceeds cy; a square band counts as not wide.
bool wide(const BandGeometry& band) { return band.cx > band.cy; }

// Lines of the page: the printable height across the band direction.
std::uint32_t pageLines(const BandGeometry& band) { return wide(band) ? band.vertRes : band.horzRes; }

const platform::Tracer kTrace("OEMUNI:  ");

}  // namespace

std::string fileTrouble(std::string_view windowsPath, int error) {
    // Splits at the last backslash: "C:\Temp\a.bmp" gives folder "C:\Temp" and name "a.bmp". A
    // path with no backslash gives an empty folder and the whole path as its name.
    const std::size_t slash = windowsPath.rfind('\\');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : windowsPath.substr(0, slash);
    const std::string_view name = windowsPath.substr(slash == std::string_view::npos ? 0 : slash + 1);
    return "cannot write " + std::string(name) + " in the folder " + std::string(folder) + " (" +
           platform::hostPath(folder).string() + "): " + std::strerror(error);
}

namespace {
// Each thread keeps only its latest note; a later note replaces one that was never taken.
thread_local std::string tPageFileTrouble;
}

void notePageFileTrouble(std::string text) { tPageFileTrouble = std::move(text); }

// Hands the note out once: the thread's note is left empty, so a second call returns an empty
// string.
std::string takePageFileTrouble() { return std::exchange(tPageFileTrouble, std::string()); }

std::string planeBitmapPath(const BuildProfile& profile, PlaneColour plane) {
    std::string name(profile.tempFilePrefix);
    // The black and red planes get different file names, and both carry the profile's prefix.
    name += plane == PlaneColour::Black ? "TempRedelseFile.bmp" : "TempRedFile.bmp";
    return inTempFolder(name);
}

// The red coded file has the same name in both builds.
std::string codedPlanePath(const BuildProfile& profile, PlaneColour plane) {
    if (plane == PlaneColour::Red) return inTempFolder("RedFile001.jbg");
    return inTempFolder(std::string(profile.tempFilePrefix) + "RedelseFile001.jbg");
}

std::string codedPagePath(const void* surfaceBits) {
    // Only the low 32 bits of the surface address are kept and printed as a signed number, so a
    // low half of 0xFFFFFFF0 gives "-16.jbg". Two surfaces whose addresses share that low half get
    // the same name.
    auto low = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(surfaceBits));
    return inTempFolder(std::to_string(static_cast<std::int32_t>(low)) + ".jbg");
}

PlaneSize planeBitmapHeaderSize(const BandGeometry& firstBand) {
    PlaneSize size;
    // Width is the band's longer side: cx when the band is wide, cy otherwise.
    size.width = wide(firstBand) ? firstBand.cx : firstBand.cy;
    if (!firstBand.colour && firstBand.printQuality == 1200) {
        // Example: a monochrome 1200 dpi page with a wide first band of cx 4960 and cy 200 gives
        // width 4960 and height 3 × 200 = 600.
        size.height = 3 * (wide(firstBand) ? firstBand.cy : firstBand.cx);
    } else {
        // Colour pages at every resolution and monochrome pages below 1200 dpi: the page's
        // own line count, which is what the page end reads and codes.
        size.height = pageLines(firstBand);
    }
    return size;
}

PlaneSize bandedPageSize(const BandGeometry& lastBand) {
    // Width is the last band's longer side and height is the page's line count, the same as the
    // header size for a colour page.
    return {std::max(lastBand.cx, lastBand.cy), pageLines(lastBand)};
}

std::array<std::uint8_t, kPlaneBitmapHeaderSize> planeBitmapHeader(PlaneSize size, bool colour) {
    // Zero-initialised, so every field not set below, such as compression, stays 0.
    std::array<std::uint8_t, kPlaneBitmapHeaderSize> h{};
    // File header.
    putLe16(&h[0], 0x4D42);
    // Not read by anyone; kept as the files have always had it.
    putLe32(&h[2], (size.width + 31) / 32 * 64 * size.height + kPlaneBitmapHeaderSize);
    // The pixel rows start at kPlaneBitmapHeaderSize, right after the header this function builds.
    putLe32(&h[10], kPlaneBitmapHeaderSize);
    // Information header.
    std::uint8_t* info = &h[kBitmapFileHeaderSize];
    putLe32(info + 0, kBitmapInfoHeaderSize);
    putLe32(info + 4, size.width);
    // The height is positive, so under the bitmap format the rows are stored bottom row first.
    putLe32(info + 8, size.height);
    // One plane and one bit per pixel.
    putLe16(info + 12, 1);
    putLe16(info + 14, 1);
    // Colours used and colours important are 2 for monochrome pages and 0 for colour pages.
    putLe32(info + 32, colour ? 0 : 2);
    putLe32(info + 36, colour ? 0 : 2);
    // Colour table: white, black.
    putLe32(&h[kBitmapFileHeaderSize + kBitmapInfoHeaderSize], 0x00FFFFFF);
    putLe32(&h[kBitmapFileHeaderSize + kBitmapInfoHeaderSize + 4], 0x00000000);
    return h;
}

std::optional<PlaneSize> parsePlaneBitmapHeader(std::span<const std::uint8_t> header) {
    // Rejects a short read and any data without the 'BM' signature that planeBitmapHeader writes.
    // Beyond that, only the info header's size field is checked.
    if (header.size() < kPlaneBitmapHeaderSize || header[0] != 'B' || header[1] != 'M') return std::nullopt;
    const std::uint8_t* info = &header[kBitmapFileHeaderSize];
    if (getLe32(info) != kBitmapInfoHeaderSize) return std::nullopt;
    // Width and height are returned without checks; readPlaneBitmap is what refuses a zero width.
    return PlaneSize{getLe32(info + 4), getLe32(info + 8)};
}

// The plane files hold a printed page: they are made for their owner only (a file of
// another job or a link at the name is replaced, never followed).
bool createPlaneBitmaps(const BuildProfile& profile, const BandGeometry& firstBand) {
    auto header = planeBitmapHeader(planeBitmapHeaderSize(firstBand), firstBand.colour);
    bool ok = true;
    for (PlaneColour plane : {PlaneColour::Black, PlaneColour::Red}) {
        // Monochrome pages get only the black file, because the loop stops before red.
        if (plane == PlaneColour::Red && !firstBand.colour) break;
        const std::string path = planeBitmapPath(profile, plane);
        // Create mode starts each page's file afresh, and later appendPlaneRows calls extend it.
        platform::PrivateFile file(platform::hostPath(path), platform::PrivateFile::Mode::Create);
        file.write(header);
        // A failed write shows up at close. If both planes fail, both are traced, but the red
        // plane's note replaces the black's.
        if (!file.close()) {
            notePageFileTrouble(fileTrouble(path, file.error()));
            kTrace.error("(StartBanding) %s\r\n", fileTrouble(path, file.error()).c_str());
            ok = false;
        }
    }
    return ok;
}

bool appendPlaneRows(const BuildProfile& profile, PlaneColour plane, std::span<const std::uint8_t> rows) {
    const std::string path = planeBitmapPath(profile, plane);
    // The file is opened and closed on every call, so each band's rows land after the header and
    // after the earlier bands.
    platform::PrivateFile file(platform::hostPath(path), platform::PrivateFile::Mode::Append);
    file.write(rows);
    if (file.close()) return true;
    notePageFileTrouble(fileTrouble(path, file.error()));
    kTrace.error("(DrvNextBand) %s\r\n", fileTrouble(path, file.error()).c_str());
    return false;
}

void removePageFiles(const BuildProfile& profile) {
    for (PlaneColour plane : {PlaneColour::Black, PlaneColour::Red}) {
        // Files of both colours are removed even on monochrome pages, where no red file was made.
        platform::removeWorkingFile(platform::hostPath(planeBitmapPath(profile, plane)));
        platform::removeWorkingFile(platform::hostPath(codedPlanePath(profile, plane)));
    }
}

std::optional<PlaneRaster> readPlaneBitmap(const BuildProfile& profile, PlaneColour plane,
                                           std::uint32_t pageHeight) {
    std::ifstream file(platform::hostPath(planeBitmapPath(profile, plane)), std::ios::binary);
    // A missing file gives no raster at all, unlike the allocation failure below.
    if (!file) return std::nullopt;
    std::array<std::uint8_t, kPlaneBitmapHeaderSize> header{};
    file.read(reinterpret_cast<char*>(header.data()), header.size());
    // Only the bytes actually read are parsed, so a file shorter than the header is refused.
    auto size = parsePlaneBitmapHeader(std::span<const std::uint8_t>(header.data(), std::size_t(file.gcount())));
    if (!size || size->width == 0) return std::nullopt;

    PlaneRaster raster;
    raster.width = size->width;
    // A nonzero pageHeight overrides the header's height; 0 keeps the header's height.
    raster.height = pageHeight != 0 ? pageHeight : size->height;
    raster.stride = rasterStride(raster.width);
    // Rows that never arrived stay blank; nothing past the page's own rows is read.
    std::uint32_t rows = std::min(raster.height, size->height);
    try {
        // The buffer is filled with 0 before the read, so a file shorter than the expected rows
        // leaves its missing bytes at 0.
        raster.bits = platform::filledPageBytes(std::size_t{raster.stride} * raster.height, 0);
    } catch (const std::bad_alloc&) {
        raster.bits.clear();  // the page end sends the plane blank
        // Width, height and stride are still set and only the bits are empty, so the caller can
        // tell this case from a missing file.
        return raster;
    }
    file.read(reinterpret_cast<char*>(raster.bits.data()), static_cast<std::streamsize>(std::size_t{raster.stride} * rows));
    return raster;
}

}  // namespace kvx::render
