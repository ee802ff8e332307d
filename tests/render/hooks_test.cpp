// EnablePDEV and the hooks that hand calls to Unidrv, called directly.
#include <gtest/gtest.h>

#include <cstring>

#include "common/oemdev_layout.h"
#include "platform/base/trace.h"
#include "render/hooks.h"
#include "render/oem_pdev.h"
#include "render/plugin.h"
#include "platform/unidrv/oem_uni.h"

namespace kvx::render {
namespace {

using namespace platform;

// What the two test functions placed in the Unidrv table last received. It is a single global
// because plain function pointers cannot carry state, and it is reset with seen = {} before use.
struct Seen {
    int calls = 0;
    ROP4 rop = 0;
    SURFOBJ* surface = nullptr;
    ULONG ditherRgb = 0;
} seen;

// Returns 42 so that the hook's result can be told apart from TRUE, showing that Unidrv's value is
// passed back unchanged.
BOOL unidrvBitBlt(SURFOBJ* dst, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*, POINTL*,
                  ROP4 rop4) {
    ++seen.calls;
    seen.rop = rop4;
    seen.surface = dst;
    return 42;
}

ULONG unidrvDitherColor(DHPDEV, ULONG, ULONG rgb, ULONG*) {
    ++seen.calls;
    seen.ditherRgb = rgb;
    return 3;
}

IPrintOemUni* createPlugin() {
    void* object = nullptr;
    EXPECT_EQ(DllGetClassObject(usbProfile(), CLSID_OEMRENDER, IID_IClassFactory, &object), S_OK);
    auto* factory = static_cast<IClassFactory*>(object);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUni, &object), S_OK);
    factory->Release();
    return static_cast<IPrintOemUni*>(object);
}

// Builds a DEVOBJ whose public devmode gives a 1480 by 2100 paper size and whose OEM devmode
// starts with printable size 111 by 222, so the tests can see what EnablePDEV overwrites. The
// destructor disables the PDEV only when one was made.
class HooksTest : public ::testing::Test {
protected:
    HooksTest() : plugin_(createPlugin()) {
        std::memset(&settings_, 0, sizeof settings_);
        settings_.ulHorzRes = 111;
        settings_.ulVertRes = 222;
        devmode_.dmPaperWidth = 1480;
        devmode_.dmPaperLength = 2100;
        devobj_.pPublicDM = &devmode_;
        devobj_.pOEMDM = &settings_;
    }
    ~HooksTest() override {
        if (devobj_.pdevOEM != nullptr) plugin_->DisablePDEV(&devobj_);
        plugin_->Release();
    }

    // Stores the new PDEV in devobj_.pdevOEM, where oemPdev and the hooks find it. Either argument
    // may be null.
    bool enable(GDIINFO* gdiInfo, DRVENABLEDATA* unidrv) {
        PDEVOEM pdev = nullptr;
        WCHAR name[] = u"Duorexa";
        const HRESULT hr = plugin_->EnablePDEV(&devobj_, name, 0, nullptr, sizeof(GDIINFO), gdiInfo, 0, nullptr, unidrv,
                                               &pdev);
        devobj_.pdevOEM = pdev;
        return hr == S_OK && pdev != nullptr;
    }

    IPrintOemUni* plugin_;
    OEMDEV settings_;
    DEVMODEW devmode_{};
    DEVOBJ devobj_{};
};

// The paper size is copied to UserWidth and UserLength. The trace shows 148 by 210 mm because
// DEVMODE paper dimensions are in tenths of a millimetre.
TEST_F(HooksTest, EnablePdevWithoutGdiInformationZeroesThePrintableSize) {
    TraceCapture traces;
    ASSERT_TRUE(enable(nullptr, nullptr));
    EXPECT_EQ(settings_.ulHorzRes, 0u);
    EXPECT_EQ(settings_.ulVertRes, 0u);
    EXPECT_EQ(settings_.UserWidth, 1480);
    EXPECT_EQ(settings_.UserLength, 2100);
    EXPECT_TRUE(traces.contains("OEMUNI:  pGdiInfo is NULL\r\n"));
    EXPECT_TRUE(traces.contains("OEMUNI:  -->Tray:0, Size:0 ( 148x 210mm) \r\n"));
    // No Unidrv table: every slot is empty.
    const auto* pdev = oemPdev(&devobj_);
    for (auto function : pdev->pfnUnidrv) EXPECT_EQ(function, nullptr);
}

TEST_F(HooksTest, EnablePdevCopiesThePrintableSize) {
    GDIINFO gdi{};
    gdi.ulHorzRes = 4724;
    gdi.ulVertRes = 6779;
    TraceCapture traces;
    ASSERT_TRUE(enable(&gdi, nullptr));
    EXPECT_EQ(settings_.ulHorzRes, 4724u);
    EXPECT_EQ(settings_.ulVertRes, 6779u);
    EXPECT_TRUE(traces.contains("OEMUNI:  -->ulHorzRes=4724, ulVertRes=6779 (pOemDM)\r\n"));
}

TEST_F(HooksTest, PassThroughHooksCallUnidrvsSlotWithTheSameArgumentsAndResult) {
    DRVFN functions[] = {
        {INDEX_DrvBitBlt, reinterpret_cast<PFN>(&unidrvBitBlt)},
        {INDEX_DrvDitherColor, reinterpret_cast<PFN>(&unidrvDitherColor)},
    };
    DRVENABLEDATA unidrv{0, 2, functions};
    ASSERT_TRUE(enable(nullptr, &unidrv));
    SURFOBJ surface{};
    // The hooks reach their PDEV through surface.dhpdev, which here is the DEVOBJ that enable
    // filled in.
    surface.dhpdev = &devobj_;
    seen = {};
    TraceCapture traces;
    EXPECT_EQ(OEMBitBlt(&surface, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        0xCCCC),
              42);
    EXPECT_EQ(seen.rop, 0xCCCCu);
    EXPECT_EQ(seen.surface, &surface);
    EXPECT_TRUE(traces.contains("OEMUNI:  OEMBitBlt() entry.\r\n"));
    EXPECT_EQ(OEMDitherColor(&devobj_, 0, 0x00112233, nullptr), 3u);
    EXPECT_EQ(seen.ditherRgb, 0x00112233u);
    EXPECT_EQ(seen.calls, 2);
    // A function Unidrv did not give: nothing is called.
    traces.clear();
    // Stroke paths have no slot in the two-entry table, so the hook only traces its entry and
    // returns FALSE, and seen.calls stays at 2.
    EXPECT_EQ(OEMStrokePath(&surface, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), FALSE);
    EXPECT_EQ(traces.text(), "OEMUNI:  OEMStokePath() entry.\r\n");
    EXPECT_EQ(seen.calls, 2);
}

// Even with no Unidrv table, OEMRealizeBrush returns TRUE and writes only its entry trace.
TEST_F(HooksTest, RealizeBrushSucceedsWithoutUnidrv) {
    ASSERT_TRUE(enable(nullptr, nullptr));
    SURFOBJ surface{};
    surface.dhpdev = &devobj_;
    TraceCapture traces;
    EXPECT_EQ(OEMRealizeBrush(nullptr, &surface, nullptr, nullptr, nullptr, 0), TRUE);
    EXPECT_EQ(traces.text(), "OEMUNI:  OEMRealizeBrush() entry.\r\n");
}

}  // namespace
}  // namespace kvx::render
