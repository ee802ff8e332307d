// The steps of this build. Coding and sending, separation, the page transforms and job
// accounting join here as they are built; until a step exists the page sends nothing, so
// no uncoded pixels ever reach the spooler.
#include "render/page_steps.h"

#include "render/separation/band_step.h"

namespace kvx::render {
namespace {

class BuiltSteps final : public PageSteps {
public:
    void startDocument(const PageContext& context, const platform::WCHAR*) override { startSeparationDocument(context); }
    void startPage(const PageContext&, platform::SURFOBJ*) override {}
    void sendWholePage(const PageContext&, platform::SURFOBJ*) override {}
    void startBandedPage(const PageContext&, platform::SURFOBJ*, bool) override {}
    void addBand(const PageContext& context, platform::SURFOBJ* band, bool colour, bool scanned) override {
        separateBand(context, band, colour, scanned);
    }
    void finishBandedPage(const PageContext&, bool) override {}
    void endDocument(const PageContext&) override {}
};

BuiltSteps builtSteps;
PageSteps* currentSteps = &builtSteps;

}  // namespace

PageSteps& pageSteps() { return *currentSteps; }

ScopedPageSteps::ScopedPageSteps(PageSteps& steps) : previous_(currentSteps) { currentSteps = &steps; }

ScopedPageSteps::~ScopedPageSteps() { currentSteps = previous_; }

}  // namespace kvx::render
