/*
 * Feeds rendered bands into the black plane file and, for colour jobs, the red one. It writes
 * through sinks that remember any failed append, so a single lost band fails the page.
 * startSeparationDocument must run first: it stores the contrast exponent in ProcessState, and
 * colour bands tabulate their curve from it. Colour separation also reads the four screen phases
 * from ProcessState and writes them back, so the screens run on from band to band.
 */
#include "render/job/band_intake.h"

#include <optional>

#include "render/coding/plane_coding.h"

namespace kvx::render {

namespace {

class PlaneFileSink final : public PlaneRowSink {
public:
    PlaneFileSink(const BuildProfile& profile, PlaneColour plane) : profile_(profile), plane_(plane) {}

    bool appendRows(const std::uint8_t* rows, std::size_t bytes) override {
        const bool stored = appendPlaneRows(profile_, plane_, std::span<const std::uint8_t>(rows, bytes));
        // Once set, the flag stays set: later successful appends do not clear it.
        lost_ = lost_ || !stored;
        return stored;
    }
    bool lostRows() const { return lost_; }

private:
    const BuildProfile& profile_;
    PlaneColour plane_;
    bool lost_ = false;
};

// The curve of the current document, tabulated once for it.
const ContrastCurve& documentCurve(double exponent) {
    // A per-thread cache rebuilt only when the exponent changes, so one document's bands share a
    // single table. The returned reference is replaced by the next call with another exponent.
    thread_local std::optional<ContrastCurve> curve;
    if (!curve || curve->exponent() != exponent) curve.emplace(exponent);
    return *curve;
}

std::span<const std::uint8_t> pixelsOf(const platform::SURFOBJ& surface, platform::ULONG format) {
    // Null bits or a format other than the one asked for give an empty span.
    if (surface.pvBits == nullptr || surface.iBitmapFormat != format) return {};
    return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(surface.pvBits), surface.cjBits);
}

}  // namespace

void startSeparationDocument(ProcessState& state, const JobSettings& settings) {
    // Without the private block the exponent is 1.0.
    state.contrastExponent = settings.fromPrivateBlock ? contrastExponent(settings.contrastValue) : 1.0;
}

bool separateBand(PageJob& job, const platform::SURFOBJ& band, const TextSnapshot& text) {
    PlaneFileSink black(job.profile, PlaneColour::Black);

    if (!job.settings.colour) {
        SaveColorBmp(MonoBand{pixelsOf(band, platform::BMF_1BPP), band.sizlBitmap.cx, band.sizlBitmap.cy},
                     static_cast<int>(job.settings.brightness), black);
        return !black.lostRows();
    }

    PlaneFileSink red(job.profile, PlaneColour::Red);
    const ColorSeparation separation{job.settings.scanned, job.settings.greenDominant,
                                     job.settings.contrastOn ? &documentCurve(job.state.contrastExponent) : nullptr};
    auto& p = job.state.screenPhases;
    ScreenPhases phases{p[0], p[1], p[2], p[3]};
    SaveColorBmp(ColorBand{pixelsOf(band, platform::BMF_24BPP), band.sizlBitmap.cx, band.sizlBitmap.cy}, separation,
                 text, phases, black, red);
    // Stores the advanced phases for the next band.
    p = {phases.Pl, phases.Pc, phases.Ql, phases.Qc};
    return !black.lostRows() && !red.lostRows();
}

}  // namespace kvx::render
