#include "render/transform/whole_page_step.h"

#include <span>

#include "platform/base/trace.h"
#include "render/separation/separation.h"
#include "render/transform/page_geometry.h"
#include "render/transform/page_path.h"
#include "render/transform/raster_passes.h"

namespace kvx::render {

namespace {

constexpr platform::Tracer kTrace("OEMUNI:  ");

// The surface as a page raster (blank value 1), when it is a 1-bit bitmap whose buffer holds
// the whole page.
std::optional<RasterView> renderedPage(platform::SURFOBJ& surface) {
    if (surface.iType != platform::STYPE_BITMAP) {
        kTrace.verbose("pso->iType != STYPE_BITMAP\r\n");
        return std::nullopt;
    }
    const int cx = surface.sizlBitmap.cx;
    const int cy = surface.sizlBitmap.cy;
    if (surface.iBitmapFormat != platform::BMF_1BPP || surface.pvBits == nullptr || cx <= 0 || cy <= 0) {
        return std::nullopt;
    }
    const RasterView view{static_cast<std::uint8_t*>(surface.pvBits), cx, cy, rasterStride(cx)};
    if (view.byteSize() > surface.cjBits) {
        kTrace.error("(SendPage) surface buffer of %lu bytes holds no %d x %d page\r\n",
                     static_cast<unsigned long>(surface.cjBits), cx, cy);
        return std::nullopt;
    }
    return view;
}

void writeBack(OEMDEV* settings, const TransformSettings& s) {
    if (settings == nullptr) {
        return;
    }
    settings->ZoomOptions = static_cast<std::int16_t>(s.zoomOptions);
    settings->ZoomRatio = static_cast<std::int16_t>(s.zoomRatio);
    settings->Rotate180 = static_cast<std::int16_t>(s.rotate180);
}

PageOrigin originOf(const OEMDEV* settings) {
    if (settings == nullptr) {
        return {};
    }
    return {settings->TopMargin, settings->LeftMargin, settings->DSided != 0};
}

RasterView planeView(PlaneRaster& plane) {
    if (plane.bits.size() < static_cast<std::size_t>(plane.stride) * plane.height) {
        return {};
    }
    return {plane.bits.data(), static_cast<int>(plane.width), static_cast<int>(plane.height),
            static_cast<int>(plane.stride)};
}

}  // namespace

PageDeviceInfo pageDeviceOf(const OEMDEV* settings, const platform::DEVMODEW* publicDm) {
    PageDeviceInfo page;
    if (publicDm != nullptr) {
        page.paperSize = publicDm->dmPaperSize;
        page.paperWidth = publicDm->dmPaperWidth;
        page.paperLength = publicDm->dmPaperLength;
        page.orientation = publicDm->dmOrientation;
        page.xDpi = publicDm->dmPrintQuality;
        page.yDpi = publicDm->dmYResolution;
    } else if (settings != nullptr) {
        // The private block mirrors the public settings the page needs.
        page.paperSize = settings->PaperSize;
        page.paperWidth = settings->UserWidth;
        page.paperLength = settings->UserLength;
        page.orientation = settings->Orientation;
        page.xDpi = settings->PrintQuality;
        page.yDpi = settings->YResolution;
    }
    return page;
}

TransformSettings transformSettingsOf(const OEMDEV* settings) {
    TransformSettings s;
    if (settings == nullptr) {
        return s;
    }
    s.zoomOptions = settings->ZoomOptions;
    s.zoomPaperSize = settings->ZoomPaperSize;
    s.zoomTo = settings->ZoomTo;
    s.zoomRatio = settings->ZoomRatio;
    s.zoomLocation = settings->ZoomLocation;
    s.nupPages = settings->NupPages;
    s.printLayout = settings->PrintLayout;
    s.poster = settings->Poster;
    s.rotate180 = settings->Rotate180;
    s.tonerSave = settings->TonerSave;
    s.dSided = settings->DSided;
    s.dsEdge = settings->ds_edge;
    return s;
}

bool processWholePage(const WholePageJob& job, platform::SURFOBJ& surface, std::uint16_t& pageNumber) {
    const PageDeviceInfo page = pageDeviceOf(job.settings, job.publicDm);
    TransformSettings s = transformSettingsOf(job.settings);
    const int brightness = job.settings != nullptr ? job.settings->Brightness : 0;

    auto rendered = renderedPage(surface);
    bool made = rendered.has_value();
    if (made && isDuplexBackSide(s, pageNumber)) {
        made = Image_head2back(*rendered);
        if (!made) kTrace.error("(SendPage) no memory to turn the back side\r\n");
    }
    if (made) {
        // Save_Bitmap2: darkening and row mirroring, then the watermark.
        made = darkenPage(MonoPage{std::span<std::uint8_t>(rendered->data, rendered->byteSize()), rendered->width,
                                   rendered->height},
                          brightness);
        if (made && job.watermark) job.watermark(*rendered);
    }

    const PageGeometry geometry = settlePageGeometry(page, s);
    writeBack(job.settings, s);

    PageStreamWriter writer(job.profile, job.spool);
    const PageOrigin origin = originOf(job.settings);
    const int sheets = posterCount(s.poster);
    int objectsSent = 0;
    bool ok = false;
    if (made) {
        const PageSink sink = [&](RasterView p, bool spent) {
            ++objectsSent;  // a page object goes out even when its coding fails (sent blank)
            return codeAndSendWholePage(writer, origin, surface.pvBits, static_cast<std::uint32_t>(p.width),
                                        static_cast<std::uint32_t>(p.height), static_cast<std::uint32_t>(p.stride),
                                        std::span<std::uint8_t>(p.data, p.byteSize()), pageNumber, spent);
        };
        ok = ImageProcessing(*rendered, page, s, geometry, sink, job.alloc).ok;
        writeBack(job.settings, s);
    } else {
        kTrace.verbose("(ImageProcessing) src is NULL\r\n");
    }
    if (!ok && objectsSent < sheets) {
        const auto blank = LoadImageDst(page, geometry.outputIndex);
        if (!blank) {
            kTrace.error("(SendPage) page not sent: no printable size\r\n");
            return false;
        }
        const auto width = static_cast<std::uint32_t>(blank->stride) * 8;
        const auto height = static_cast<std::uint32_t>(blank->height);
        kTrace.error("(SendPage) page not made, %d blank page(s) sent\r\n", sheets - objectsSent);
        for (; objectsSent < sheets; ++objectsSent) {
            Send_JBIG_File(writer, origin, width, height, blankJbigPlane(width, height), pageNumber);
        }
    }
    return ok;
}

PlaneFinishing bandFinishing(const OEMDEV* settings) {
    PlaneFinishing finishing;
    finishing.turn180 = [](PlaneRaster& plane) {
        const RasterView view = planeView(plane);
        if (view.data == nullptr || !Image_head2back(view)) {
            kTrace.error("(ImageManage) plane not turned\r\n");
        }
    };
    if (settings != nullptr && settings->ZoomOptions) {
        const TransformSettings s = transformSettingsOf(settings);
        finishing.zoom = [s](PlaneRaster& plane) {
            const RasterView view = planeView(plane);
            if (view.data == nullptr || !zoomBandRaster(view, s, heapAllocator())) {
                kTrace.error("(ImageManage) plane not zoomed\r\n");
            }
        };
    }
    return finishing;
}

}  // namespace kvx::render
