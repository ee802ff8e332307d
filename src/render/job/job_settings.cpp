/*
 * Turns the public DEVMODEW and the private OEMDEV block into JobSettings, and writes chosen
 * values back into the block. Page geometry comes from the public devmode when it is given, and
 * from the block otherwise. Colour needs the public devmode. Every setting held only in the block
 * keeps its default when the block is null, and fromPrivateBlock tells callers which case applies.
 */
#include "render/job/job_settings.h"

#include <algorithm>

namespace kvx::render {
namespace {

Brightness brightnessOf(std::int16_t value) {
    switch (value) {
        // Maps 1 to Normal and 2 to Dark; any other value, such as 0 or 7, gives Light.
        case 1: return Brightness::Normal;
        case 2: return Brightness::Dark;
        default: return Brightness::Light;
    }
}

Poster posterOf(std::int16_t value) {
    switch (value) {
        // Maps 1 to two sheets and 2 to four; any other value gives one sheet.
        case 1: return Poster::TwoSheets;
        case 2: return Poster::FourSheets;
        default: return Poster::OneSheet;
    }
}

PageDeviceInfo pageDeviceOf(const OEMDEV* block, const platform::DEVMODEW* publicDm) {
    PageDeviceInfo page;
    // The public devmode wins even when the block is also present.
    if (publicDm != nullptr) {
        page.paperSize = publicDm->dmPaperSize;
        page.paperWidth = publicDm->dmPaperWidth;
        page.paperLength = publicDm->dmPaperLength;
        page.orientation = publicDm->dmOrientation;
        page.xDpi = publicDm->dmPrintQuality;
        page.yDpi = publicDm->dmYResolution;
    } else if (block != nullptr) {
        // The private block mirrors the public settings the page needs.
        page.paperSize = block->PaperSize;
        page.paperWidth = block->UserWidth;
        page.paperLength = block->UserLength;
        page.orientation = block->Orientation;
        page.xDpi = block->PrintQuality;
        page.yDpi = block->YResolution;
    }
    return page;
}

TransformSettings transformsOf(const OEMDEV& block) {
    TransformSettings s;
    s.zoomOptions = block.ZoomOptions;
    s.zoomPaperSize = block.ZoomPaperSize;
    s.zoomTo = block.ZoomTo;
    s.zoomRatio = block.ZoomRatio;
    s.zoomLocation = block.ZoomLocation;
    s.nupPages = block.NupPages;
    s.printLayout = block.PrintLayout;
    s.poster = block.Poster;
    s.rotate180 = block.Rotate180;
    s.tonerSave = block.TonerSave;
    s.dSided = block.DSided;
    s.dsEdge = block.ds_edge;
    return s;
}

}  // namespace

JobSettings decodeSettings(const OEMDEV* block, const platform::DEVMODEW* publicDm) {
    JobSettings job;
    job.colour = publicDm != nullptr && publicDm->dmColor == platform::DMCOLOR_COLOR;
    job.page = pageDeviceOf(block, publicDm);
    // Falls back to paper form 9 when neither source is given.
    job.paperForm = publicDm != nullptr ? publicDm->dmPaperSize : block != nullptr ? block->PaperSize : 9;
    if (block == nullptr) return job;

    job.fromPrivateBlock = true;
    job.brightness = brightnessOf(block->Brightness);
    // For example, DSided 1 with ds_edge 0 gives LongEdge. DSided 0 gives OneSided whatever
    // ds_edge holds.
    job.duplex = block->DSided == 0 ? Duplex::OneSided : block->ds_edge == 0 ? Duplex::LongEdge : Duplex::ShortEdge;
    job.poster = posterOf(block->Poster);
    job.scanned = block->ChangeStyle != 0;
    job.greenDominant = block->ColorMode != 0;
    job.contrastOn = block->ContrastOn != 0;
    const auto* text = block->ContrastValue;
    const std::size_t capacity = std::size(block->ContrastValue);
    // Copies up to the first NUL. If there is none, it copies the whole array, so the copy never
    // reads past the array.
    job.contrastValue.assign(text, static_cast<std::size_t>(std::find(text, text + capacity, u'\0') - text));
    job.watermark = block->WaterMark;
    job.printQuality = block->PrintQuality;
    job.horzRes = block->ulHorzRes;
    job.vertRes = block->ulVertRes;
    job.origin = PageOrigin{block->TopMargin, block->LeftMargin, block->DSided != 0};
    job.transforms = transformsOf(*block);
    return job;
}

void writeBack(OEMDEV* block, const SettingsWriteBack& values) {
    // Without a block there is nothing to write back.
    if (block == nullptr) return;
    if (values.documentStart) {
        block->Reserved24 = 0;
        block->Reserved20 = 0;
        // Every bit set.
        block->Reserved32 = ~std::uint64_t{0};
    }
    if (values.paperOf != nullptr) {
        block->UserWidth = values.paperOf->dmPaperWidth;
        block->UserLength = values.paperOf->dmPaperLength;
    }
    if (values.resolution) {
        block->ulHorzRes = values.resolution->first;
        block->ulVertRes = values.resolution->second;
    }
    if (values.transforms != nullptr) {
        // Narrowed to 16 bits to fit the block's fields.
        block->ZoomOptions = static_cast<std::int16_t>(values.transforms->zoomOptions);
        block->ZoomRatio = static_cast<std::int16_t>(values.transforms->zoomRatio);
        block->Rotate180 = static_cast<std::int16_t>(values.transforms->rotate180);
    }
}

}  // namespace kvx::render
