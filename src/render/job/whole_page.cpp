// The whole-page journey: SendPage's work for a page that Unidrv rendered without banding.
#include <span>

#include "platform/base/trace.h"
#include "render/job/page_job.h"
#include "render/separation/separation.h"
#include "render/transform/page_geometry.h"
#include "render/transform/page_path.h"
#include "render/transform/raster_passes.h"
#include "render/watermark/watermark.h"

namespace kvx::render {

namespace {

constexpr platform::Tracer kTrace("OEMUNI:  ");

// The surface as a page raster, when it is a 1-bit bitmap whose buffer holds the whole page.
std::optional<WhitePage> renderedPage(platform::SURFOBJ& surface) {
    // Any surface type other than a bitmap yields no page, and the caller then sends blank pages
    // instead.
    if (surface.iType != platform::STYPE_BITMAP) {
        kTrace.verbose("pso->iType != STYPE_BITMAP\r\n");
        return std::nullopt;
    }
    const int cx = surface.sizlBitmap.cx;
    const int cy = surface.sizlBitmap.cy;
    // This rejection is not traced; a null buffer or a non-positive size gives no page just as a
    // wrong format does.
    if (surface.iBitmapFormat != platform::BMF_1BPP || surface.pvBits == nullptr || cx <= 0 || cy <= 0) {
        return std::nullopt;
    }
    const auto view = WhitePage::packed(static_cast<std::uint8_t*>(surface.pvBits), cx, cy);
    // The packed view's byte count must fit the surface buffer, so that no later pass reads or
    // writes past `cjBits`.
    if (view.byteSize() > surface.cjBits) {
        kTrace.error("(SendPage) surface buffer of %lu bytes holds no %d x %d page\r\n",
                     static_cast<unsigned long>(surface.cjBits), cx, cy);
        return std::nullopt;
    }
    return view;
}

// `Save_Bitmap2`: darkening and row mirroring, then the watermark.
bool darkenAndMark(const PageJob& job, WhitePage page, std::uint16_t pagesFinished) {
    // Darkening works on the same bytes as the page raster, with the brightness passed as 0, 1 or
    // 2. A failure skips the watermark, and the caller sends the page blank.
    if (!darkenPage(MonoPage{std::span<std::uint8_t>(page.data, page.byteSize()), page.width, page.height},
                    static_cast<int>(job.settings.brightness))) {
        return false;
    }
    // The watermark file is merged into the page's own bytes, after the darkening.
    if (const auto file = wholePageWatermark(job.settings, pagesFinished)) {
        kTrace.verbose("(Save_Bitmap2)wm.printing == 1\r\n");
        mergeWatermarkFile(*file, std::span<std::uint8_t>(page.data, page.byteSize()), MergeRule::AndNot);
    }
    return true;
}

}  // namespace

bool codeAndSendWholePage(PageStreamWriter& writer, const PageOrigin& origin, const void* surfaceBits,
                          RasterView page, std::uint16_t& pageNumber, bool spent, const ReadBackPolicy& readBack) {
    const auto width = static_cast<std::uint32_t>(page.width);
    const auto height = static_cast<std::uint32_t>(page.height);
    const auto stride = static_cast<std::uint32_t>(page.stride);
    const std::span<std::uint8_t> raster(page.data, page.byteSize());
    // With `spent` the coder may work on the raster where it lies; otherwise the raster is handed
    // over read-only.
    auto coded = spent ? SaveSpentBitmap(surfaceBits, width, height, stride, raster, readBack)
                       : SaveBitmap(surfaceBits, width, height, stride, std::span<const std::uint8_t>(raster),
                                    readBack);
    // The width sent is the padded row in bits, so a stride of 100 bytes sends 800 pixels even
    // when the page is narrower.
    const std::uint32_t outputWidth = stride * 8;
    if (!coded) {
        // Its content is lost: nothing of it is sent and it does not count; the page fails.
        kTrace.error("(SaveBitmap) page not coded, page failed\r\n");
        return false;
    }
    Send_JBIG_File(writer, origin, outputWidth, height, *coded, pageNumber);
    return true;
}


std::optional<std::string> wholePageWatermark(const JobSettings& settings, std::uint16_t pagesFinished) {
    // A job without a private block never takes a watermark; otherwise the paper form picks the
    // file.
    if (!settings.fromPrivateBlock || !pageTakesWatermark(settings.watermark, pagesFinished)) return std::nullopt;
    return watermarkPath(settings.paperForm);
}

bool sendWholePage(PageJob& job, platform::SURFOBJ& surface) {
    // The page count is kept in a local copy that sending advances, and it is stored back at every
    // exit.
    std::uint16_t pageNumber = job.state.sPageNum;
    const PageDeviceInfo& page = job.settings.page;
    // This copy of the transforms is changed by the geometry and by the passes, and each change is
    // written back to the private block.
    TransformSettings s = job.settings.transforms;

    auto rendered = renderedPage(surface);
    bool made = rendered.has_value();
    // Pages finished counts from zero, so with long-edge binding a count of 1 turns page 2, the
    // first back side.
    if (made && job.settings.turnsBackSide(pageNumber)) {
        made = Image_head2back(*rendered);
        if (!made) kTrace.error("(SendPage) no memory to turn the back side\r\n");
    }
    if (made) made = darkenAndMark(job, *rendered, pageNumber);

    // The geometry is settled even for a page that was not made, because the blank pages need its
    // output index.
    const PageGeometry geometry = settlePageGeometry(page, s);
    writeBack(job.block, SettingsWriteBack::pageTransforms(s));

    PageStreamWriter writer(job.profile, job.spool);
    const int sheets = posterCount(s.poster);
    int objectsSent = 0;
    bool ok = false;
    bool codingFailed = false;
    if (made) {
        const PageSink sink = [&](RasterView p, bool spent) {
            // After one coding failure, every later tile is refused and nothing more is sent.
            if (codingFailed) return false;
            if (!codeAndSendWholePage(writer, job.settings.origin, surface.pvBits, p, pageNumber, spent,
                                      job.readBack)) {
                codingFailed = true;
                return false;
            }
            ++objectsSent;
            return true;
        };
        ok = ImageProcessing(*rendered, page, s, geometry, sink, job.alloc).ok;
        writeBack(job.block, SettingsWriteBack::pageTransforms(s));
    } else {
        kTrace.verbose("(ImageProcessing) src is NULL\r\n");
    }
    // Lost content sends no blank pages; the page count keeps only the objects already sent.
    if (codingFailed) {
        job.state.sPageNum = pageNumber;
        return false;
    }
    // Blank pages fill only the sheets still missing: a four-sheet poster that sent one tile
    // before failing sends three blanks.
    if (!ok && objectsSent < sheets) {
        const auto blank = LoadImageDst(page, geometry.outputIndex);
        if (!blank) {
            kTrace.error("(SendPage) page not sent: no printable size\r\n");
            job.state.sPageNum = pageNumber;
            return false;
        }
        const auto width = static_cast<std::uint32_t>(blank->stride) * 8;
        const auto height = static_cast<std::uint32_t>(blank->height);
        kTrace.error("(SendPage) page not made, %d blank page(s) sent\r\n", sheets - objectsSent);
        for (; objectsSent < sheets; ++objectsSent) {
            Send_JBIG_File(writer, job.settings.origin, width, height, blankJbigPlane(width, height), pageNumber);
        }
    }
    // The result stays false after blank pages are sent, so a page that was filled with blanks
    // still fails.
    job.state.sPageNum = pageNumber;
    return ok;
}

}  // namespace kvx::render
