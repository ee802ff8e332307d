// Jobs driven by the Unidrv host: through the real plug-in libraries, and through the
// plug-in linked into this test with recording page steps.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/oemdev_layout.h"
#include "platform/base/codepage.h"
#include "pagestream/page_stream_reader.h"
#include "platform/unidrv/host.h"
#include "render/hooks.h"
#include "render/oem_pdev.h"
#include "render/job/page_steps.h"
#include "render/plugin.h"
#include "render/job/process_state.h"
#include "support/inproc_plugin.h"
#include "support/temp_machine_root.h"

namespace kvx::render {
namespace {

using namespace platform;
using namespace platform::unidrv;

// A printer description with one command on each side of the job.
constexpr std::string_view kJobStartCommand = "Event=StartOfJob;";
// Must stay byte for byte equal to the quoted *Cmd text of CmdEndJob below. The tests compare the
// spool's tail against this constant.
constexpr std::string_view kJobEndCommand = "Event=EndOfJob;";

// Parses a description with two commands, ordered at job setup and job finish. If the parse fails,
// EXPECT_TRUE has already failed the test, and the function returns null instead of dereferencing
// the empty result.
std::shared_ptr<const PrinterDescription> jobCommands() {
    auto description = PrinterDescription::parse(
        "*Command: CmdStartJob\n{\n *Order: JOB_SETUP.1\n *Cmd: \"Event=StartOfJob;\"\n}\n"
        "*Command: CmdEndJob\n{\n *Order: JOB_FINISH.1\n *Cmd: \"Event=EndOfJob;\"\n}\n",
        nullptr);
    EXPECT_TRUE(description.has_value());
    return description ? std::make_shared<const PrinterDescription>(std::move(*description)) : nullptr;
}

// Each call builds fresh options, so a test can change one field (the class id, the sink) without
// touching other hosts.
HostOptions options(std::string* spooled) {
    HostOptions o;
    o.description = jobCommands();
    o.clsid = CLSID_OEMRENDER;
    // The sink keeps the raw pointer, so the string must outlive the host. Returning the full size
    // tells the host that every byte was taken; the failed-job test returns less to simulate a
    // short spool write.
    o.sink = [spooled](std::span<const std::uint8_t> bytes) {
        spooled->append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return bytes.size();
    };
    return o;
}

// Goes through the real shared library. Each failure is recorded with the loader's or the host's
// error text, and null is returned so the caller's ASSERT_NE stops the test.
std::unique_ptr<UnidrvHost> loadLibrary(const char* path, std::string* spooled) {
    std::string error;
    auto server = InProcServer::load(path, &error);
    EXPECT_TRUE(server.has_value()) << error;
    if (!server) return nullptr;
    auto host = UnidrvHost::create(std::move(*server), options(spooled), &error);
    EXPECT_NE(host, nullptr) << error;
    return host;
}

// Uses the plug-in linked into this test binary. That is why ScopedPageSteps in InProcessJobTest
// can swap its page steps for the recording ones.
std::unique_ptr<UnidrvHost> inProcess(std::string* spooled) {
    std::string error;
    auto host = UnidrvHost::create(kvx::test::usbRenderServer(), options(spooled),
                                   &error);
    EXPECT_NE(host, nullptr) << error;
    return host;
}

// An in-process job with its page device enabled and its document started; null on failure.
std::unique_ptr<UnidrvHost> startedInProcess(std::string* spooled) {
    auto host = inProcess(spooled);
    if (!host) return nullptr;
    std::string error;
    // Enable must come before startDoc and any page; printPage on a host that was never enabled is
    // refused, as PagesTheHostCannotDriveAreRefused shows.
    if (!host->enable(&error)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    if (!host->startDoc()) {
        ADD_FAILURE() << "StartDoc failed";
        return nullptr;
    }
    return host;
}

// Views the host's private block as the plug-in settings; the reference is only good while the
// host lives.
const OEMDEV& settingsOf(UnidrvHost& host) { return *reinterpret_cast<const OEMDEV*>(host.privateBlock().data()); }

// Keeps only events that carry a point, formatted as "name x,y". This lets tests check where each
// band starts; the closing NextBand reports -1,-1.
std::vector<std::string> bandPoints(const UnidrvHost& host) {
    std::vector<std::string> points;
    for (const auto& event : host.events()) {
        if (event.point) {
            points.push_back(event.name + " " + std::to_string(event.point->x) + "," + std::to_string(event.point->y));
        }
    }
    return points;
}

// spooled_ collects what every host made in the test sends to its sink, and is declared here so
// that it outlives those hosts.
class HostJobTest : public ::testing::Test {
protected:
    test::TempMachineRoot root_;
    std::string spooled_;
};

TEST_F(HostJobTest, RealLibraryWalksBothPagePaths) {
    auto host = loadLibrary(KVX_USB_RENDER_PLUGIN, &spooled_);
    ASSERT_NE(host, nullptr);
    // Pins the private block size the real library asks for, since settingsOf reads that block as
    // an OEMDEV.
    EXPECT_EQ(host->privateBlock().size(), 2408u);
    std::string error;
    ASSERT_TRUE(host->enable(&error)) << error;
    ASSERT_TRUE(host->startDoc());

    MemoryPageSource whole(4960, 64, BMF_1BPP);
    ASSERT_TRUE(host->printPage(whole, PageOptions{}, &error)) << error;
    MemoryPageSource banded(4960, 1000, BMF_1BPP);
    PageOptions bands;
    bands.path = PagePath::Bands;
    // 1000 rows in bands of 400 give three bands starting at rows 0, 400 and 800, the last only
    // 200 rows tall. The points below show them, followed by the -1,-1 that ends banding.
    bands.bandSize = 400;
    ASSERT_TRUE(host->printPage(banded, bands, &error)) << error;
    ASSERT_TRUE(host->endDoc());

    // For an unbanded page only the hook's SendPage runs, with no Unidrv SendPage. A banded page
    // has no SendPage at all, only StartBanding and NextBand pairs.
    const std::vector<std::string> expected = {
        "hook:StartDoc",     "unidrv:StartDoc",                                      // document
        "hook:StartPage",    "unidrv:StartPage",  "hook:SendPage",                  // whole page
        "hook:StartPage",    "unidrv:StartPage",  "hook:StartBanding", "unidrv:StartBanding",
        "hook:NextBand",     "unidrv:NextBand",   "hook:NextBand",     "unidrv:NextBand",
        "hook:NextBand",     "unidrv:NextBand",                                      // three bands
        "hook:EndDoc",       "unidrv:EndDoc",
    };
    EXPECT_EQ(host->eventNames(), expected);
    const std::vector<std::string> points = {"unidrv:StartBanding 0,0", "unidrv:NextBand 0,400",
                                             "unidrv:NextBand 0,800", "unidrv:NextBand -1,-1"};
    EXPECT_EQ(bandPoints(*host), points);

    // The description's job commands frame the spool. The start command must be its first bytes
    // and the end command its last, with page data between.
    ASSERT_GE(spooled_.size(), kJobStartCommand.size() + kJobEndCommand.size());
    EXPECT_EQ(spooled_.substr(0, kJobStartCommand.size()), kJobStartCommand);
    EXPECT_EQ(spooled_.substr(spooled_.size() - kJobEndCommand.size()), kJobEndCommand);

    // While the host still holds the plug-in object the library reports it cannot unload. Only
    // after disable and release does the final release return S_OK.
    EXPECT_EQ(host->server().canUnloadNow(), S_FALSE);
    host->disable();
    EXPECT_EQ(host->release(), S_OK);
}

// The page count lives inside the library; what it sends shows it: with two-sided printing
// every even page of a document ends with the even-page item, and EndDoc starts the count again.
TEST_F(HostJobTest, RealLibraryCountsPagesPerDocument) {
    auto host = loadLibrary(KVX_USB_RENDER_PLUGIN, &spooled_);
    ASSERT_NE(host, nullptr);
    // The settings are changed in place in the private block before enable; the other real-library
    // tests show enable reading and writing this block.
    auto* settings = reinterpret_cast<OEMDEV*>(host->privateBlock().data());
    settings->DSided = 1;
    settings->ds_edge = 1;  // no half turn of back pages
    host->publicDevMode().dmPaperSize = 70;  // A6 keeps the pages small
    host->publicDevMode().dmPaperWidth = 1050;
    host->publicDevMode().dmPaperLength = 1480;
    std::string error;
    ASSERT_TRUE(host->enable(&error)) << error;
    // The page is sized from the device's reported resolution after enable, so it fills exactly
    // what the page device expects.
    const auto width = static_cast<LONG>(host->gdiInfo().ulHorzRes);
    const auto height = static_cast<LONG>(host->gdiInfo().ulVertRes);
    // In the surface form a 1 bit is white, so 0xFF rows are blank. Rows 0–3, 100–103 and so on
    // get their first 64 bytes set to 0x00, which makes them black.
    GeneratedPageSource page(width, height, BMF_1BPP, [width](LONG y, std::uint8_t* row) {
        std::memset(row, 0xFF, dibStride(static_cast<std::size_t>(width), 1));
        if (y % 100 < 4) std::memset(row, 0x00, 64);  // a few dark lines, so the page is not blank
    });
    PageOptions bands;
    bands.path = PagePath::Bands;
    bands.bandSize = 1024;
    // Two documents of three pages each. Pages 0–2 are document one and 3–5 document two, so the
    // even page is index 1 in the first and index 4 in the second. This proves the count restarts
    // at EndDoc instead of running on to 3, 4, 5.
    for (int document = 0; document < 2; ++document) {
        ASSERT_TRUE(host->startDoc());
        for (int p = 0; p < 3; ++p) ASSERT_TRUE(host->printPage(page, bands, &error)) << error;
        ASSERT_TRUE(host->endDoc());
        if (document == 0) {
            // The next document is a new page device, as Unidrv makes one per job.
            host->disable();
            ASSERT_TRUE(host->enable(&error)) << error;
        }
    }
    // Only the page list and its flags are checked, so planes are left undecoded. Items the reader
    // does not know are skipped instead of failing the read.
    pagestream::ReaderOptions reading;
    reading.decode = false;
    reading.skipUnknownItems = true;
    const auto stream = pagestream::readPageStream(
        {reinterpret_cast<const std::uint8_t*>(spooled_.data()), spooled_.size()}, reading);
    ASSERT_TRUE(stream.ok()) << stream.error->describe();
    ASSERT_EQ(stream.pages.size(), 6u);
    const bool even[] = {false, true, false, false, true, false};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(stream.pages[i].evenPage, even[i]) << "page " << i;
}

TEST_F(HostJobTest, RealLibraryRecordsThePrintableSizeAndPaperInItsSettings) {
    auto host = loadLibrary(KVX_USB_RENDER_PLUGIN, &spooled_);
    ASSERT_NE(host, nullptr);
    std::string error;
    ASSERT_TRUE(host->enable(&error)) << error;
    const OEMDEV& settings = settingsOf(*host);
    // Enable copies the device's printable resolution into the settings, so the two must agree
    // exactly.
    EXPECT_EQ(settings.ulHorzRes, host->gdiInfo().ulHorzRes);
    EXPECT_EQ(settings.ulVertRes, host->gdiInfo().ulVertRes);
    EXPECT_GT(settings.ulHorzRes, 4000u);
    EXPECT_EQ(settings.UserWidth, 2100);
    EXPECT_EQ(settings.UserLength, 2970);
    EXPECT_EQ(settings.Brightness, 2);
}

TEST_F(HostJobTest, EachLibraryBindsItsOwnBuild) {
    std::string ignored;
    auto usb = loadLibrary(KVX_USB_RENDER_PLUGIN, &ignored);
    auto net = loadLibrary(KVX_NET_RENDER_PLUGIN, &ignored);
    ASSERT_NE(usb, nullptr);
    ASSERT_NE(net, nullptr);
    // Each library fills the letterhead text from its own build, so the two loaded side by side
    // must report different texts.
    EXPECT_EQ(std::u16string(settingsOf(*usb).LetterHead.text), u"Duorexa");
    EXPECT_EQ(std::u16string(settingsOf(*net).LetterHead.text), u"Duorexa Net");
}

TEST_F(HostJobTest, LibrariesExportOnlyTheTwoEntryPoints) {
    for (const char* path : {KVX_USB_RENDER_PLUGIN, KVX_NET_RENDER_PLUGIN}) {
        SCOPED_TRACE(path);
        // RTLD_LOCAL keeps each library's symbols out of the global namespace, so each lookup sees
        // only what that one library exports.
        void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        EXPECT_NE(dlsym(handle, "DllGetClassObject"), nullptr);
        EXPECT_NE(dlsym(handle, "DllCanUnloadNow"), nullptr);
        // Two internal symbols, looked up by their mangled names, must not resolve, so nothing but
        // the entry points is visible.
        EXPECT_EQ(dlsym(handle, "_ZN3kvx6render15DllCanUnloadNowEv"), nullptr);
        EXPECT_EQ(dlsym(handle, "_ZN3kvx8platform9lastErrorEv"), nullptr);
        dlclose(handle);
    }
}

TEST_F(HostJobTest, LoadingSomethingElseFailsClearly) {
    std::string error;
    // A path with no file fails at load and leaves a non-empty message.
    EXPECT_FALSE(InProcServer::load(root_.dir() / "missing.so", &error).has_value());
    EXPECT_FALSE(error.empty());
    HostOptions wrongClass = options(&spooled_);
    // An interface id passed as the class id loads fine but makes class object lookup fail. create
    // then returns null with exactly this message.
    wrongClass.clsid = IID_IPrintOemUni;
    auto server = InProcServer::load(KVX_USB_RENDER_PLUGIN, &error);
    ASSERT_TRUE(server.has_value());
    EXPECT_EQ(UnidrvHost::create(std::move(*server), wrongClass, &error), nullptr);
    EXPECT_EQ(error, "DllGetClassObject failed");
}

TEST_F(HostJobTest, PagesTheHostCannotDriveAreRefused) {
    auto host = inProcess(&spooled_);
    ASSERT_NE(host, nullptr);
    std::string error;
    MemoryPageSource mono(64, 64, BMF_1BPP);
    // Checked before enable: the page is refused without running any hook.
    EXPECT_FALSE(host->printPage(mono, PageOptions{}, &error));
    EXPECT_EQ(error, "the page device is not enabled");
    ASSERT_TRUE(host->enable(&error)) << error;
    MemoryPageSource colour(64, 64, BMF_24BPP);
    EXPECT_FALSE(host->printPage(colour, PageOptions{}, &error));
    EXPECT_EQ(error, "an unbanded page is 1 bit per pixel");
    PageOptions noBands;
    noBands.path = PagePath::Bands;
    noBands.bandSize = 0;
    // A banded page with band size 0 is refused; with a positive size the band count would be the
    // ceiling of height over size.
    EXPECT_FALSE(host->printPage(mono, noBands, &error));
    EXPECT_EQ(error, "band size must be positive");
    // All three refusals happen before any hook or Unidrv call, so no event is recorded.
    EXPECT_TRUE(host->events().empty());
}

// Per-page state of a step that counts how many of its kind are alive.
class CountedWork final : public PageWork {
public:
    // Each instance adds one to the shared counter and its destructor takes one away, so the
    // counter shows how many page works are alive. The counter must outlive every instance.
    explicit CountedWork(int& live) : live_(live) { ++live_; }
    ~CountedWork() override { --live_; }

private:
    int& live_;
};

// Page steps that record what the hooks asked of them and play the page end step.
class RecordingSteps final : public PageSteps {
public:
    void startDocument(const PageContext&, const WCHAR* name) override {
        // A null document name is logged as an empty string.
        log.push_back("startDocument " + utf16ToUtf8(name != nullptr ? name : u""));
    }
    void startPage(const PageContext& context, SURFOBJ*) override {
        log.push_back("startPage");
        // Records the page device's Banding flag as the hook found it when the page began.
        bandingAtStartPage = context.pdev->Banding;
    }
    bool sendWholePage(const PageContext&, SURFOBJ* surface) override {
        log.push_back("sendWholePage");
        // A lost page fails before being counted, so sPageNum does not advance for it.
        if (failPages) return false;
        pageNumbers.push_back(processState().sPageNum);
        wholeSurface = surface;
        // The first byte is read before the host returns. The unbanded test compares it with the
        // surface contents afterwards to see that the host blanks the page after handing it on.
        firstByteSeen = static_cast<const std::uint8_t*>(surface->pvBits)[0];
        ++processState().sPageNum;
        return true;
    }
    bool startBandedPage(const PageContext& context, SURFOBJ*, bool colour) override {
        log.push_back(colour ? "startBandedPage colour" : "startBandedPage mono");
        // Notes whether the text band copy already existed when banding began. The page work is
        // then stored on the page device, so its lifetime shows when the host releases it.
        textCopyAtStart = context.pdev->TextBandCopy != nullptr;
        context.pdev->pageWork = std::make_unique<CountedWork>(liveWork);
        return true;
    }
    bool addBand(const PageContext& context, SURFOBJ* band, bool colour, bool scanned) override {
        // With one page work alive through each band, three bands add up to 3.
        workSeenInBands += liveWork;
        log.push_back(std::string("addBand") + (colour ? " colour" : "") + (scanned ? " scanned" : ""));
        if (onBand) onBand(context, band);
        return true;
    }
    bool finishBandedPage(const PageContext&, bool) override {
        log.push_back("finishBandedPage");
        if (failPages) return false;
        pageNumbers.push_back(processState().sPageNum);
        ++processState().sPageNum;
        return true;
    }
    void endDocument(const PageContext&, bool aborted) override {
        log.push_back(aborted ? "endDocument aborted" : "endDocument");
        // Read before the host resets the count, so it holds the number of pages the document
        // printed.
        pageNumberAtEnd = processState().sPageNum;
    }

    std::vector<std::string> log;
    std::vector<int> pageNumbers;
    int pageNumberAtEnd = -1;
    // Starts at a value the tests never expect, so reading 0 afterwards shows that startPage wrote
    // it.
    std::uint8_t bandingAtStartPage = 0xEE;
    bool textCopyAtStart = false;
    SURFOBJ* wholeSurface = nullptr;
    std::uint8_t firstByteSeen = 0;
    std::function<void(const PageContext&, SURFOBJ*)> onBand;
    int liveWork = 0;
    int workSeenInBands = 0;
    bool failPages = false;  // every page's content is lost (its files failed)
};

class InProcessJobTest : public HostJobTest {
protected:
    // The render state is process-wide; each test starts from a fresh process's values.
    InProcessJobTest() : scoped_(steps_) {
        // The page count and reset flag are process-wide and would otherwise carry over from an
        // earlier test in the same run.
        processState().sPageNum = 0;
        processState().pdevReset = false;
    }
    // steps_ is declared before scoped_, so it is built before ScopedPageSteps takes it and
    // destroyed after ScopedPageSteps lets it go.
    RecordingSteps steps_;
    ScopedPageSteps scoped_;
};

TEST_F(InProcessJobTest, PageCountRunsThroughTheDocumentAndResetsAtItsEnd) {
    auto host = startedInProcess(&spooled_);
    ASSERT_NE(host, nullptr);
    std::string error;
    MemoryPageSource page(800, 300, BMF_1BPP);
    PageOptions bands;
    bands.path = PagePath::Bands;
    bands.bandSize = 128;
    // The paths alternate, whole, banded, whole, and both kinds advance the same counter, giving
    // page numbers 0, 1 and 2.
    ASSERT_TRUE(host->printPage(page, PageOptions{}, &error)) << error;
    ASSERT_TRUE(host->printPage(page, bands, &error)) << error;
    ASSERT_TRUE(host->printPage(page, PageOptions{}, &error)) << error;
    EXPECT_EQ(processState().sPageNum, 3);
    ASSERT_TRUE(host->endDoc());
    EXPECT_EQ(steps_.pageNumbers, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(steps_.pageNumberAtEnd, 3);  // accounting sees the pages before the reset
    EXPECT_EQ(processState().sPageNum, 0);
    // EndDoc resets the count to 0 after endDocument has seen 3, and raises pdevReset.
    EXPECT_TRUE(processState().pdevReset);

    const std::vector<std::string> expected = {
        "startDocument Document", "startPage", "sendWholePage",     "startPage", "startBandedPage mono",
        "addBand",                "addBand",   "addBand",           "finishBandedPage", "startPage",
        "sendWholePage",          "endDocument",
    };
    EXPECT_EQ(steps_.log, expected);

    // The next page device after EndDoc starts counting again and clears the flag.
    host->disable();
    // A leftover count shows that enable itself sets the count to 0, not merely the earlier
    // EndDoc.
    processState().sPageNum = 7;  // whatever a stray job left
    ASSERT_TRUE(host->enable(&error)) << error;
    EXPECT_EQ(processState().sPageNum, 0);
    EXPECT_FALSE(processState().pdevReset);
}

TEST_F(InProcessJobTest, UnbandedPageIsHandedOnWithItsPixelsThenBlanked) {
    auto host = startedInProcess(&spooled_);
    ASSERT_NE(host, nullptr);
    std::string error;
    MemoryPageSource page(100, 40, BMF_1BPP);
    // Every byte 0x00 makes every pixel black in the 1 bit surface form.
    for (LONG y = 0; y < page.height(); ++y) std::memset(page.row(y), 0x00, page.stride());  // all black
    ASSERT_TRUE(host->printPage(page, PageOptions{}, &error)) << error;
    EXPECT_EQ(steps_.firstByteSeen, 0x00);
    ASSERT_NE(steps_.wholeSurface, nullptr);
    const auto* pixels = static_cast<const std::uint8_t*>(steps_.wholeSurface->pvBits);
    // After the step returns, every byte of the surface is 0xFF, white, even though the step saw
    // black.
    for (ULONG i = 0; i < steps_.wholeSurface->cjBits; ++i) ASSERT_EQ(pixels[i], 0xFF) << i;
    EXPECT_EQ(steps_.bandingAtStartPage, 0);
    // No NextBand and no Unidrv SendPage for an unbanded page.
    for (const auto& name : host->eventNames()) {
        EXPECT_NE(name, "hook:NextBand");
        EXPECT_NE(name, "unidrv:SendPage");
    }
}

TEST_F(InProcessJobTest, LateSendPageDuringBandingReturnsAtOnce) {
    auto host = startedInProcess(&spooled_);
    ASSERT_NE(host, nullptr);
    std::string error;
    MemoryPageSource page(640, 500, BMF_1BPP);
    PageOptions bands;
    bands.path = PagePath::Bands;
    bands.bandSize = 200;
    // SendPage is sent after the first band, while the page is still banding. The hook returns
    // without calling sendWholePage, and banding carries on to its three bands (rows 0, 200, 400
    // of 500).
    bands.sendPageAfterBand = 0;
    ASSERT_TRUE(host->printPage(page, bands, &error)) << error;
    const std::vector<std::string> expected = {"startDocument Document", "startPage", "startBandedPage mono",
                                               "addBand", "addBand", "addBand", "finishBandedPage"};
    EXPECT_EQ(steps_.log, expected);
    // Each of the three bands saw one live page work, and none is left once the page finishes.
    EXPECT_EQ(steps_.workSeenInBands, 3);  // the page's work lives through its bands
    EXPECT_EQ(steps_.liveWork, 0);         // and is released after the last one
    const auto names = host->eventNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "hook:SendPage"), names.end());
    EXPECT_EQ(processState().sPageNum, 1);
}

TEST_F(InProcessJobTest, TextOutKeepsACopyOfTheBandWhileBanding) {
    auto host = startedInProcess(&spooled_);
    ASSERT_NE(host, nullptr);
    std::string error;
    GeneratedPageSource page(300, 250, BMF_1BPP, [](LONG y, std::uint8_t* row) {
        // Every byte depends on both row and column, so a band copy taken from the wrong rows or
        // offset would not compare equal.
        for (std::size_t i = 0; i < dibStride(300, 1); ++i) row[i] = static_cast<std::uint8_t>(y * 7 + i);
    });
    int bandsChecked = 0;
    steps_.onBand = [&](const PageContext& context, SURFOBJ* band) {
        ASSERT_NE(context.pdev->TextBandCopy, nullptr);
        EXPECT_EQ(context.pdev->TextDrawn, 1);
        // TextOut in each band leaves the page device holding a copy of that band's bits, byte for
        // byte.
        EXPECT_EQ(std::memcmp(context.pdev->TextBandCopy.get(), band->pvBits, band->cjBits), 0);
        ++bandsChecked;
    };
    PageOptions bands;
    bands.path = PagePath::Bands;
    bands.bandSize = 100;
    bands.textOutEveryBand = true;
    ASSERT_TRUE(host->printPage(page, bands, &error)) << error;
    // 250 rows in bands of 100 give bands at rows 0, 100 and 200, the last 50 rows tall.
    EXPECT_EQ(bandsChecked, 3);
    EXPECT_TRUE(steps_.textCopyAtStart);
    const auto* pdev = oemPdev(host->pdevobj());
    EXPECT_EQ(pdev->TextBandCopy, nullptr);  // released at the end of the banded page
    EXPECT_EQ(pdev->Banding, 0);
    const auto names = host->eventNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "unidrv:TextOut"), 3);
}

TEST_F(InProcessJobTest, TallColourBandsCarryTheirColumnsOfThePage) {
    auto host = inProcess(&spooled_);
    ASSERT_NE(host, nullptr);
    // Colour output and ChangeStyle are set before enable, and this banded page is 24 bits per
    // pixel; together they give the "colour scanned" band path.
    host->publicDevMode().dmColor = DMCOLOR_COLOR;
    reinterpret_cast<OEMDEV*>(host->privateBlock().data())->ChangeStyle = 1;
    std::string error;
    ASSERT_TRUE(host->enable(&error)) << error;
    ASSERT_TRUE(host->startDoc());
    constexpr LONG kWidth = 250, kHeight = 90, kBand = 100;
    GeneratedPageSource page(kWidth, kHeight, BMF_24BPP, [](LONG y, std::uint8_t* row) {
        for (LONG x = 0; x < kWidth; ++x) {
            // Each pixel's three bytes are x, y and x+y, truncated to a byte, so any band's column
            // offset can be checked from its contents.
            row[3 * x] = static_cast<std::uint8_t>(x);
            row[3 * x + 1] = static_cast<std::uint8_t>(y);
            row[3 * x + 2] = static_cast<std::uint8_t>(x + y);
        }
    });
    int band = 0;
    steps_.onBand = [&](const PageContext&, SURFOBJ* surface) {
        EXPECT_EQ(surface->iBitmapFormat, BMF_24BPP);
        EXPECT_EQ(surface->sizlBitmap.cx, kBand);
        EXPECT_EQ(surface->sizlBitmap.cy, kHeight);
        const auto* pixels = static_cast<const std::uint8_t*>(surface->pvBits);
        for (LONG y = 0; y < kHeight; ++y) {
            for (LONG c = 0; c < kBand; ++c) {
                // Tall bands are 100 columns wide and the full 90 rows high. The third band starts
                // at x 200, so its columns 50–99 (x 250–299) lie past the page and must be white
                // in all three bytes.
                const LONG x = band * kBand + c;
                const std::uint8_t* p = pixels + y * surface->lDelta + 3 * c;
                if (x < kWidth) {
                    ASSERT_EQ(p[0], static_cast<std::uint8_t>(x));
                    ASSERT_EQ(p[1], static_cast<std::uint8_t>(y));
                    ASSERT_EQ(p[2], static_cast<std::uint8_t>(x + y));
                } else {
                    ASSERT_EQ(p[0] & p[1] & p[2], 0xFF) << "past the page is white";
                }
            }
        }
        ++band;
    };
    PageOptions bands;
    bands.path = PagePath::Bands;
    bands.shape = BandShape::Tall;
    bands.bandSize = kBand;
    ASSERT_TRUE(host->printPage(page, bands, &error)) << error;
    EXPECT_EQ(band, 3);
    const std::vector<std::string> expected = {"startDocument Document", "startPage", "startBandedPage colour",
                                               "addBand colour scanned", "addBand colour scanned",
                                               "addBand colour scanned", "finishBandedPage"};
    EXPECT_EQ(steps_.log, expected);
    // Tall bands advance along x instead of y: 0,0 then 100,0 and 200,0, before the -1,-1 that
    // ends banding.
    const std::vector<std::string> points = {"unidrv:StartBanding 0,0", "unidrv:NextBand 100,0",
                                             "unidrv:NextBand 200,0", "unidrv:NextBand -1,-1"};
    EXPECT_EQ(bandPoints(*host), points);
}

TEST_F(InProcessJobTest, TallMonochromeBandsCutColumnsAtAnyBit) {
    auto host = startedInProcess(&spooled_);
    ASSERT_NE(host, nullptr);
    std::string error;
    constexpr LONG kWidth = 77, kHeight = 20, kBand = 13;
    // A pattern with period 7 along x does not line up with byte boundaries, so a column cut at
    // any bit offset is checked.
    auto bit = [](LONG x, LONG y) { return ((x * 3 + y * 5) % 7) < 3; };
    GeneratedPageSource page(kWidth, kHeight, BMF_1BPP, [&](LONG y, std::uint8_t* row) {
        std::memset(row, 0, dibStride(kWidth, 1));
        for (LONG x = 0; x < kWidth; ++x) {
            if (bit(x, y)) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    });
    int band = 0;
    steps_.onBand = [&](const PageContext&, SURFOBJ* surface) {
        const auto* pixels = static_cast<const std::uint8_t*>(surface->pvBits);
        for (LONG y = 0; y < kHeight; ++y) {
            for (LONG c = 0; c < kBand; ++c) {
                const LONG x = band * kBand + c;
                // Bits are read most significant first. Band 1 starts at x 13, which is bit 5 of
                // byte 1 in the page row, so the band must shift bits across bytes.
                const bool got = (pixels[y * surface->lDelta + c / 8] >> (7 - c % 8)) & 1;
                // 77 columns in bands of 13 give 6 bands covering 78 columns. Column 12 of the
                // last band is x 77, past the page, and must read as a white 1 bit.
                ASSERT_EQ(got, x < kWidth ? bit(x, y) : true) << "x " << x << " y " << y;
            }
        }
        ++band;
    };
    PageOptions bands;
    bands.path = PagePath::Bands;
    bands.shape = BandShape::Tall;
    bands.bandSize = kBand;
    ASSERT_TRUE(host->printPage(page, bands, &error)) << error;
    EXPECT_EQ(band, (kWidth + kBand - 1) / kBand);
}

TEST_F(InProcessJobTest, UnfinishedBandedPageWorkGoesWithThePageDevice) {
    auto host = startedInProcess(&spooled_);
    ASSERT_NE(host, nullptr);
    std::string error;
    // A zeroed surface whose only field is the page device handle is enough for the hook to start
    // banding directly, outside printPage.
    SURFOBJ band{};
    band.dhpdev = host->pdevobj();
    POINTL origin{};
    ASSERT_TRUE(OEMStartBanding(&band, &origin));
    EXPECT_EQ(steps_.liveWork, 1);
    // Disabling with banding still open must destroy the page work stored on the page device.
    host->disable();  // the page never ended
    EXPECT_EQ(steps_.liveWork, 0);
}

TEST_F(InProcessJobTest, DocumentStartResetsTheReservedWords) {
    auto host = inProcess(&spooled_);
    ASSERT_NE(host, nullptr);
    auto* settings = reinterpret_cast<OEMDEV*>(host->privateBlock().data());
    std::string error;
    ASSERT_TRUE(host->enable(&error)) << error;
    // The reserved words are set after enable, so only startDoc can be what puts them back.
    settings->Reserved20 = 5;
    settings->Reserved24 = 6;
    settings->Reserved32 = 7;
    ASSERT_TRUE(host->startDoc());
    EXPECT_EQ(settings->Reserved20, 0u);
    EXPECT_EQ(settings->Reserved24, 0);
    // Reserved32 goes to all ones, not zero, unlike the other two.
    EXPECT_EQ(settings->Reserved32, ~std::uint64_t{0});
}

TEST_F(InProcessJobTest, EmptyDocumentStillReachesAccounting) {
    auto host = startedInProcess(&spooled_);
    ASSERT_NE(host, nullptr);
    std::string error;
    ASSERT_TRUE(host->endDoc());
    // Even with no page, EndDoc reaches endDocument, and the count it sees is 0.
    EXPECT_EQ(steps_.log, (std::vector<std::string>{"startDocument Document", "endDocument"}));
    EXPECT_EQ(steps_.pageNumberAtEnd, 0);
    // An empty document spools exactly the two job commands and nothing between them.
    EXPECT_EQ(spooled_, std::string(kJobStartCommand) + std::string(kJobEndCommand));
}

// A page whose content was lost fails its hook, so the host fails the page; and however the
// job went wrong (a failed page, a spool write the spooler did not take, a delivery the
// printer refused), the plug-in's EndDoc runs after the job end commands with ED_ABORTDOC.
TEST_F(InProcessJobTest, AFailedJobEndsItsDocumentAsAborted) {
    // Each case chooses how the job fails and what should follow: whether the document ends
    // aborted, and whether the delivery callback is asked at all.
    struct Case {
        const char* name;
        bool failPages;
        PagePath path;
        bool spoolerTakesAll;
        bool delivered;
        bool expectAborted;
        bool expectDeliveryAsked;
    };
    // Delivery is asked only when the page printed and the spool took every byte. A refused
    // delivery still aborts the document, after the callback has run.
    const std::vector<Case> cases = {
        {"whole page sent", false, PagePath::Whole, true, true, false, true},
        {"whole page lost", true, PagePath::Whole, true, true, true, false},
        {"banded page lost", true, PagePath::Bands, true, true, true, false},
        {"spool write fell short", false, PagePath::Bands, false, true, true, false},
        {"printer refused the job", false, PagePath::Whole, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The steps and the process-wide count are shared by all cases, so each case resets them
        // before building its own host.
        steps_.log.clear();
        steps_.failPages = c.failPages;
        processState().sPageNum = 0;
        std::string spooled;
        HostOptions o = options(&spooled);
        std::size_t writes = 0;
        const bool takesAll = c.spoolerTakesAll;
        // When the spooler stops taking, the first write (the job start command) is accepted and
        // every later write returns 0 bytes taken.
        o.sink = [&spooled, &writes, takesAll](std::span<const std::uint8_t> bytes) -> std::size_t {
            // The spooler stops taking bytes after the job start command.
            if (!takesAll && writes++ > 0) return 0;
            spooled.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            return bytes.size();
        };
        std::string error;
        auto host = UnidrvHost::create(kvx::test::usbRenderServer(), std::move(o), &error);
        ASSERT_NE(host, nullptr) << error;
        ASSERT_TRUE(host->enable(&error)) << error;
        ASSERT_TRUE(host->startDoc());
        MemoryPageSource page(800, 300, BMF_1BPP);
        PageOptions pageOptions;
        pageOptions.path = c.path;
        pageOptions.bandSize = 128;
        const bool printed = host->printPage(page, pageOptions, &error);
        // Only a lost page fails printPage; a short spool write still lets the page report
        // success.
        EXPECT_EQ(printed, !c.failPages) << error;
        bool asked = false;
        const bool delivered = c.delivered;
        // The first argument marks the document aborted when the page failed. The callback stands
        // for delivery to the printer, and its false result is what marks the refused case.
        ASSERT_TRUE(host->endDoc(!printed, [&] {
            asked = true;
            // The whole job, its end commands too, is there when the delivery is asked.
            EXPECT_EQ(spooled.substr(spooled.size() - kJobEndCommand.size()), kJobEndCommand);
            return delivered;
        }));
        EXPECT_EQ(asked, c.expectDeliveryAsked);
        EXPECT_EQ(host->documentAborted(), c.expectAborted);
        ASSERT_FALSE(steps_.log.empty());
        EXPECT_EQ(steps_.log.back(), c.expectAborted ? "endDocument aborted" : "endDocument");
        // Each case's host is disabled before the next case builds another on the same shared
        // process state.
        host->disable();
    }
}

}  // namespace
}  // namespace kvx::render
