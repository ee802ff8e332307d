#include "render/separation/band_step.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "render/coding/plane_coding.h"
#include "render/oem_pdev.h"
#include "render/render_state.h"
#include "render/separation/separation.h"

namespace kvx::render {

namespace {

// The render copy of the settings darkens unless told otherwise.
constexpr int kDefaultBrightness = 2;

class PlaneFileSink final : public PlaneRowSink {
public:
    PlaneFileSink(const BuildProfile& profile, PlaneColour plane) : profile_(profile), plane_(plane) {}

    bool appendRows(const std::uint8_t* rows, std::size_t bytes) override {
        return appendPlaneRows(profile_, plane_, std::span<const std::uint8_t>(rows, bytes));
    }

private:
    const BuildProfile& profile_;
    PlaneColour plane_;
};

std::u16string_view contrastText(const OEMDEV& settings) {
    const auto* text = settings.ContrastValue;
    const std::size_t capacity = std::size(settings.ContrastValue);
    return std::u16string_view(text, static_cast<std::size_t>(std::find(text, text + capacity, u'\0') - text));
}

// The curve of the current document, tabulated once for it.
const ContrastCurve& documentCurve() {
    thread_local std::optional<ContrastCurve> curve;
    const double exponent = renderState().contrastExponent;
    if (!curve || curve->exponent() != exponent) curve.emplace(exponent);
    return *curve;
}

std::span<const std::uint8_t> pixelsOf(const platform::SURFOBJ& surface, platform::ULONG format) {
    if (surface.pvBits == nullptr || surface.iBitmapFormat != format) return {};
    return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(surface.pvBits), surface.cjBits);
}

ScreenPhases loadPhases() {
    const auto& p = renderState().screenPhases;
    return ScreenPhases{p[0], p[1], p[2], p[3]};
}

void storePhases(const ScreenPhases& phases) {
    renderState().screenPhases = {phases.Pl, phases.Pc, phases.Ql, phases.Qc};
}

}  // namespace

void startSeparationDocument(const PageContext& context) {
    renderState().contrastExponent =
        context.settings != nullptr ? contrastExponent(contrastText(*context.settings)) : 1.0;
}

void separateBand(const PageContext& context, platform::SURFOBJ* band, bool colour, bool scanned) {
    if (band == nullptr) return;
    const OEMDEV* settings = context.settings;
    PlaneFileSink black(context.profile, PlaneColour::Black);

    if (!colour) {
        const int brightness = settings != nullptr ? settings->Brightness : kDefaultBrightness;
        SaveColorBmp(MonoBand{pixelsOf(*band, platform::BMF_1BPP), band->sizlBitmap.cx, band->sizlBitmap.cy},
                     brightness, black);
        return;
    }

    PlaneFileSink red(context.profile, PlaneColour::Red);
    const bool contrastOn = settings != nullptr && settings->ContrastOn != 0;
    const ColorSeparation separation{scanned, settings != nullptr && settings->ColorMode != 0,
                                     contrastOn ? &documentCurve() : nullptr};
    TextSnapshot text;
    if (context.pdev != nullptr && context.pdev->TextBandCopy) {
        text.pixels = std::span<const std::uint8_t>(context.pdev->TextBandCopy.get(),
                                                    std::min<std::size_t>(band->cjBits, kTextBandCopySize));
        text.drawn = context.pdev->TextDrawn != 0;
    }
    ScreenPhases phases = loadPhases();
    SaveColorBmp(ColorBand{pixelsOf(*band, platform::BMF_24BPP), band->sizlBitmap.cx, band->sizlBitmap.cy},
                 separation, text, phases, black, red);
    storePhases(phases);
    if (context.pdev != nullptr) context.pdev->TextDrawn = 0;
}

}  // namespace kvx::render
