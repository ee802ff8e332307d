// The page job: one page's journey through the stages, top to bottom. The hooks make one from
// what Unidrv hands them; nothing here knows of hooks, and the stages below know nothing of it.
//
//   whole page    surface (1 = white) -> duplex back-side turn -> darkening and mirroring ->
//                 watermark -> document image, zoom, toner save, half turn, poster tiles ->
//                 coding -> page objects
//   banded page   bands -> separation into the plane files (band_intake.h); at its end
//                 plane files -> half turn, mirroring (colour) -> watermark -> zoom ->
//                 coding -> one page object
#pragma once

#include <cstdint>

#include "common/build_profile.h"
#include "platform/gdi/surface.h"
#include "render/coding/plane_coding.h"
#include "render/job/job_settings.h"
#include "render/job/process_state.h"
#include "render/stream/page_stream.h"
#include "render/transform/page_raster.h"

namespace kvx::render {

struct PageJob {
    PageJob(const BuildProfile& buildProfile, const JobSettings& jobSettings, OEMDEV* privateBlock,
            ProcessState& processWide, SpoolSink spoolSink)
        : profile(buildProfile), settings(jobSettings), block(privateBlock), state(processWide),
          spool(std::move(spoolSink)) {}

    const BuildProfile& profile;
    JobSettings settings;         // decoded once, when the job was made
    OEMDEV* block;                // the job's private block, for the write-backs only; may be null
    ProcessState& state;          // the page count, the screens, the contrast exponent
    SpoolSink spool;
    BlockAllocator alloc = heapAllocator();
    ReadBackPolicy readBack;      // reading coded files back
};

// A page rendered without banding, from the surface to the spooler; each page object sent
// counts a page. The transforms' changes (zoom, half turn) are written back into the private
// block. When the page cannot be made (a surface that is not a 1-bit bitmap, or no memory for
// its images) it is sent blank, one blank page per sheet it would have filled, so the job
// keeps its page count and duplex sides; false then.
bool sendWholePage(PageJob& job, platform::SURFOBJ& surface);

// One finished page (or poster tile) of a whole page, coded and sent as a page object
// (`SaveBitmap`, then `Send_JBIG_File` with the output width stride x 8); `pageNumber` counts
// it. A page that cannot be coded (its coded file not written or not read back) sends nothing
// and does not count; false then, and the document fails. `spent`: nothing reads the raster afterwards
// (`SaveSpentBitmap` codes it where it lies).
bool codeAndSendWholePage(PageStreamWriter& writer, const PageOrigin& origin, const void* surfaceBits,
                          RasterView page, std::uint16_t& pageNumber, bool spent = false,
                          const ReadBackPolicy& readBack = {});

// The end of a banded page (`ImageManage`): reads the plane files back, finishes each plane,
// codes it and sends the page object, then counts the page. `lastBand` is the band surface's
// geometry. False when the page failed (traced): a plane that could not be read back from its
// bitmap or coded ends the page object where it stands and the page does not count. The
// page's temporary files are removed in every case.
bool ImageManage(PageJob& job, const BandGeometry& lastBand);

// The watermark file a page merges, when it takes one.
std::optional<std::string> wholePageWatermark(const JobSettings& settings, std::uint16_t pagesFinished);
std::optional<std::string> bandedPageWatermark(const JobSettings& settings, std::uint16_t pagesFinished);

}  // namespace kvx::render
