/*
 * Hosts a Unidrv plug-in in process and drives a print job through it, giving the plug-in a helper
 * whose spool writes and trouble reports come back to the host. initialise builds the device mode
 * from public defaults and the plug-in's private block. enable merges that device mode and enables
 * the driver and the page device with a GDIINFO computed from it. startDoc, printPage (whole or
 * banded) and endDoc then call each DDI function through the plug-in's hook or Unidrv's own. These
 * three return false until enable has succeeded, and the destructor disables and releases. Every
 * spooled byte passes through spool() to the sink, and a short write makes endDoc abort the
 * document.
 */
#include "platform/unidrv/host.h"

#include <algorithm>
#include <cstring>

#include "platform/unidrv/unidrv_functions.h"
#include "render/raster/row_ops.h"

namespace kvx::platform::unidrv {

// Unidrv's helper interface: its spool write goes to the host's sink. Beside it, this
// host's page trouble report (IKvxPageTrouble), one object with two faces.
class UnidrvHost::DriverHelper final : public IPrintOemDriverUni {
public:
    // The trouble report holds a reference to this helper, so both faces share one object and one
    // count.
    explicit DriverHelper(UnidrvHost& host) : host_(host), trouble_(*this) {}
    ~DriverHelper() = default;

    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        // IUnknown answers with the driver face, so both interfaces report the same identity.
        if (iid == IID_IUnknown || iid == IID_IPrintOemDriverUni) {
            *object = static_cast<IPrintOemDriverUni*>(this);
            AddRef();
            return S_OK;
        }
        if (iid == IID_IKvxPageTrouble) {
            *object = static_cast<IKvxPageTrouble*>(&trouble_);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The host owns the helper; the count only tells whether the plug-in let it go.
    ULONG AddRef() override { return ++refs_; }
    // Release never deletes the helper; at zero it simply waits for the host to drop it.
    ULONG Release() override { return --refs_; }

    HRESULT DrvWriteSpoolBuf(PDEVOBJ, PVOID buffer, DWORD size, DWORD* written) override {
        // A short write answers E_FAIL with the count actually taken; spool() has also marked the
        // document to be aborted at endDoc.
        const auto taken = static_cast<DWORD>(host_.spool(buffer, size));
        if (written != nullptr) *written = taken;
        return taken == size ? S_OK : E_FAIL;
    }

    ULONG references() const { return refs_; }

private:
    class TroubleReport final : public IKvxPageTrouble {
    public:
        explicit TroubleReport(DriverHelper& helper) : helper_(helper) {}
        // All three IUnknown calls forward to the helper, so the two faces keep a single count.
        HRESULT QueryInterface(const IID& iid, void** object) override { return helper_.QueryInterface(iid, object); }
        ULONG AddRef() override { return helper_.AddRef(); }
        ULONG Release() override { return helper_.Release(); }
        HRESULT ReportPageTrouble(const char* text) override {
            // A null text is refused before anything reaches the host.
            if (text == nullptr) return E_POINTER;
            helper_.host_.notePageTrouble(text);
            return S_OK;
        }

    private:
        DriverHelper& helper_;
    };

    UnidrvHost& host_;
    ULONG refs_ = 0;
    TroubleReport trouble_;
};

namespace {

DWORD writeSpoolBuf(PDEVOBJ pdevobj, PVOID buffer, DWORD size) {
    // hEngine holds the host, as enable sets it in devobj_; with no devobj or host, nothing is
    // taken and 0 bytes are reported.
    auto* host = pdevobj != nullptr ? static_cast<UnidrvHost*>(pdevobj->hEngine) : nullptr;
    return host != nullptr ? static_cast<DWORD>(host->spool(buffer, size)) : 0;
}

void setError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

// Fixed public defaults: A4 portrait at 600 dpi, monochrome, one copy. The printer name is cut to
// fit dmDeviceName with room left for its terminating zero.
DEVMODEW defaultPublicDevMode(std::u16string_view printerName) {
    DEVMODEW dm{};
    const std::size_t nameLength = std::min<std::size_t>(printerName.size(), std::size(dm.dmDeviceName) - 1);
    std::copy_n(printerName.begin(), nameLength, dm.dmDeviceName);
    dm.dmSpecVersion = 0x0401;
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_DEFAULTSOURCE |
                  DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX | DM_YRESOLUTION | DM_COLLATE;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmPaperSize = DMPAPER_A4;
    dm.dmPaperWidth = 2100;
    dm.dmPaperLength = 2970;
    dm.dmScale = 100;
    dm.dmCopies = 1;
    dm.dmDefaultSource = 7;
    dm.dmPrintQuality = 600;
    dm.dmColor = DMCOLOR_MONOCHROME;
    dm.dmDuplex = 1;
    dm.dmYResolution = 600;
    dm.dmCollate = 0;
    return dm;
}

}  // namespace

UnidrvHost::UnidrvHost(InProcServer server, HostOptions options)
    : server_(std::move(server)), options_(std::move(options)) {}

UnidrvHost::~UnidrvHost() {
    disable();
    release();
}

std::unique_ptr<UnidrvHost> UnidrvHost::create(InProcServer server, HostOptions options, std::string* error) {
    std::unique_ptr<UnidrvHost> host(new UnidrvHost(std::move(server), std::move(options)));
    // On any failed step create returns null with error set, and the half-built host is destroyed,
    // which still disables and releases what it obtained.
    if (!host->initialise(error)) return nullptr;
    return host;
}

bool UnidrvHost::initialise(std::string* error) {
    printer_ = spooler::Printer::open(options_.printerName);
    if (!printer_) {
        setError(error, "no printer name");
        return false;
    }
    // The helper must exist before the plug-in object, since PublishDriverInterface hands it over
    // right after creation.
    helper_ = std::make_unique<DriverHelper>(*this);

    InProcServer::CreateStep failed;
    void* pluginObject = server_.createObject(options_.clsid, IID_IPrintOemUni, &failed);
    if (pluginObject == nullptr) {
        // The failed step picks the message: the class object or the instance.
        setError(error, failed == InProcServer::CreateStep::ClassObject ? "DllGetClassObject failed"
                                                                          : "CreateInstance of IPrintOemUni failed");
        return false;
    }
    plugin_ = static_cast<IPrintOemUni*>(pluginObject);

    if (FAILED(plugin_->PublishDriverInterface(static_cast<IPrintOemDriverUni*>(helper_.get())))) {
        setError(error, "PublishDriverInterface failed");
        return false;
    }

    // Unidrv accepts a plug-in only with a signature and a version.
    DWORD signature = 0;
    DWORD version = 0;
    DWORD needed = 0;
    if (FAILED(plugin_->GetInfo(OEMGI_GETSIGNATURE, &signature, sizeof signature, &needed)) ||
        FAILED(plugin_->GetInfo(OEMGI_GETVERSION, &version, sizeof version, &needed))) {
        setError(error, "GetInfo failed");
        return false;
    }

    // The private block: its size and defaults come from the plug-in.
    publicDm_ = defaultPublicDevMode(options_.printerName);
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = printer_->handle();
    // The plug-in reports its private block size in cbBufSize; a failed call or a size under 12
    // bytes stops initialisation.
    if (FAILED(plugin_->DevMode(OEMDM_SIZE, &param)) || param.cbBufSize < 12) {
        setError(error, "DevMode size failed");
        return false;
    }
    privateSize_ = param.cbBufSize;
    // The block is kept in 64-bit words, which aligns it to 8 bytes: a 12-byte block takes (12 +
    // 7) / 8 = 2 words, or 16 zeroed bytes.
    privateDm_.assign((privateSize_ + 7) / 8, 0);
    param.pPublicDMIn = &publicDm_;
    param.pPublicDMOut = &publicDm_;
    param.pOEMDMIn = nullptr;
    param.pOEMDMOut = privateDm_.data();
    // The same DEVMODEW is input and output, so the plug-in may adjust the public defaults in
    // place while it writes its own block.
    if (FAILED(plugin_->DevMode(OEMDM_DEFAULT, &param))) {
        setError(error, "DevMode defaults failed");
        return false;
    }
    return true;
}

bool UnidrvHost::enable(std::string* error) {
    // The job's device mode is the printer's merged with what the caller chose.
    std::vector<std::uint64_t> edited = privateDm_;
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = printer_->handle();
    param.pPublicDMIn = &publicDm_;
    param.pPublicDMOut = &publicDm_;
    param.pOEMDMIn = edited.data();
    param.pOEMDMOut = privateDm_.data();
    param.cbBufSize = static_cast<DWORD>(privateSize_);
    if (FAILED(plugin_->DevMode(OEMDM_MERGE, &param))) {
        setError(error, "DevMode merge failed");
        return false;
    }

    pluginFunctions_ = {};
    // The plug-in fills pluginFunctions_ with the DDI functions it hooks, and hook() searches that
    // table.
    if (FAILED(plugin_->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof pluginFunctions_, &pluginFunctions_))) {
        setError(error, "EnableDriver failed");
        return false;
    }
    driverEnabled_ = true;

    // Dots per inch come from the public device mode, with 600 when unset; vertical falls back to
    // horizontal.
    const LONG xDpi = publicDm_.dmPrintQuality > 0 ? publicDm_.dmPrintQuality : 600;
    const LONG yDpi = publicDm_.dmYResolution > 0 ? publicDm_.dmYResolution : xDpi;
    // Paper sizes are in tenths of a millimetre: A4 at 600 dpi gives 2100 * 600 / 254 = 4960 by
    // 2970 * 600 / 254 = 7015 pixels.
    const LONG physWidth = publicDm_.dmPaperWidth * xDpi / 254;
    const LONG physHeight = publicDm_.dmPaperLength * yDpi / 254;
    // The printable area the printer description declares for the paper; a host without one
    // keeps 5 mm off every edge.
    LONG marginX = 50 * xDpi / 254;
    LONG marginY = 50 * yDpi / 254;
    // At 600 dpi the 5 mm margin is 50 * 600 / 254 = 118 pixels, which leaves 4960 - 236 = 4724 by
    // 7015 - 236 = 6779 printable pixels.
    LONG printableWidth = physWidth - 2 * marginX;
    LONG printableHeight = physHeight - 2 * marginY;
    if (options_.description) {
        // A description's area for this device mode, when it gives one, replaces both margins and
        // both sizes.
        if (const auto area = options_.description->printableArea(publicDm_)) {
            marginX = area->x;
            marginY = area->y;
            printableWidth = area->width;
            printableHeight = area->height;
        }
    }
    gdiInfo_ = {};
    gdiInfo_.ulVersion = 0x5000;
    gdiInfo_.ulTechnology = 2;  // raster printer
    // Millimetres from pixels: 4724 * 254 / (600 * 10) = 199.
    gdiInfo_.ulHorzSize = static_cast<ULONG>(printableWidth * 254 / (xDpi * 10));  // millimetres
    gdiInfo_.ulVertSize = static_cast<ULONG>(printableHeight * 254 / (yDpi * 10));
    gdiInfo_.ulHorzRes = static_cast<ULONG>(printableWidth);
    gdiInfo_.ulVertRes = static_cast<ULONG>(printableHeight);
    // Colour device modes get 24 bits per pixel and every other mode gets 1.
    gdiInfo_.cBitsPixel = publicDm_.dmColor == DMCOLOR_COLOR ? 24 : 1;
    gdiInfo_.cPlanes = 1;
    gdiInfo_.ulLogPixelsX = static_cast<ULONG>(xDpi);
    gdiInfo_.ulLogPixelsY = static_cast<ULONG>(yDpi);
    gdiInfo_.ulAspectX = gdiInfo_.ulAspectY = gdiInfo_.ulAspectXY = 1;
    gdiInfo_.ptlPhysOffset = {marginX, marginY};
    gdiInfo_.szlPhysSize = {physWidth, physHeight};
    gdiInfo_.ulDevicePelsDPI = static_cast<ULONG>(xDpi);

    procs_.DrvWriteSpoolBuf = &writeSpoolBuf;
    devobj_ = {};
    devobj_.dwSize = sizeof devobj_;
    devobj_.hEngine = this;
    devobj_.hPrinter = printer_->handle();
    devobj_.pPublicDM = &publicDm_;
    // The devobj points into publicDm_ and privateDm_, so neither may be reallocated while the
    // page device is enabled.
    devobj_.pOEMDM = privateDm_.data();
    devobj_.pDrvProcs = &procs_;

    // Copied because EnablePDEV takes a non-const name.
    std::u16string printerName = options_.printerName;
    PDEVOEM pdevOem = nullptr;
    DRVENABLEDATA unidrv = unidrvFunctionTable();
    if (FAILED(plugin_->EnablePDEV(&devobj_, printerName.data(), 0, nullptr, sizeof gdiInfo_, &gdiInfo_, 0, nullptr,
                                   &unidrv, &pdevOem)) ||
        pdevOem == nullptr) {
        setError(error, "EnablePDEV failed");
        return false;
    }
    devobj_.pdevOEM = pdevOem;
    pdevEnabled_ = true;

    // The render plug-in blanks the document surface itself at StartDoc, before anything
    // reads it: blanking it here as well would sweep the whole page twice.
    fillSurface(docSurface_, docPixels_, static_cast<LONG>(gdiInfo_.ulHorzRes), static_cast<LONG>(gdiInfo_.ulVertRes),
                BMF_1BPP, false);
    return true;
}

PFN UnidrvHost::hook(ULONG index) const {
    // A linear search of the plug-in's table; a null table or a missing index gives nullptr, and
    // the call then goes to Unidrv's own function.
    for (ULONG i = 0; i < pluginFunctions_.c && pluginFunctions_.pdrvfn != nullptr; ++i) {
        if (pluginFunctions_.pdrvfn[i].iFunc == index) return pluginFunctions_.pdrvfn[i].pfn;
    }
    return nullptr;
}

// The plug-in's hook of a function, or Unidrv's own when the plug-in did not hook it.
#define KVX_CALL_DDI(Name, ...)                                                        \
    [&] {                                                                              \
        if (PFN hooked = hook(INDEX_Drv##Name)) {                                      \
            record("hook:" #Name);                                                     \
            return reinterpret_cast<PFN_Drv##Name>(hooked)(__VA_ARGS__);               \
        }                                                                              \
        return reinterpret_cast<PFN_Drv##Name>(unidrvFunction(INDEX_Drv##Name))(__VA_ARGS__); \
    }()

bool UnidrvHost::startDoc() {
    if (!pdevEnabled_) return false;
    if (options_.description) {
        // The description's job start commands reach the sink before StartDoc.
        const std::string start = options_.description->jobStart(publicDm_);
        spool(start.data(), start.size());
    }
    std::u16string documentName = options_.documentName;
    return KVX_CALL_DDI(StartDoc, &docSurface_, documentName.data(), options_.jobId) != FALSE;
}

bool UnidrvHost::endDoc(bool aborted, const std::function<bool()>& deliver) {
    if (!pdevEnabled_) return false;
    // The job end commands go before the plug-in's EndDoc, which writes nothing itself, so
    // that the whole job has been handed on when the plug-in records its outcome.
    if (options_.description) {
        const std::string end = options_.description->jobEnd(publicDm_);
        spool(end.data(), end.size());
    }
    // A short spool write aborts the document even when the caller did not. deliver runs only for
    // a job still whole, and a false from it also aborts.
    aborted = aborted || spoolShort_;
    if (!aborted && deliver) aborted = !deliver();
    documentAborted_ = aborted;
    // Reset so that the next document starts without the short-write mark.
    spoolShort_ = false;
    return KVX_CALL_DDI(EndDoc, &docSurface_, aborted ? ED_ABORTDOC : 0) != FALSE;
}

void UnidrvHost::fillSurface(SURFOBJ& surface, SurfacePixels& pixels, LONG width, LONG height, ULONG format,
                             bool blank) {
    // Rows are DIB-aligned: dibStride gives the stride for the width and format, and the buffer
    // holds height such rows.
    const std::size_t stride = dibStride(static_cast<std::size_t>(width), bitsPerPixel(format));
    pixels.resize(stride * static_cast<std::size_t>(height));
    // 0xFF is the white fill for the surfaces drawn here.
    if (blank) std::fill(pixels.begin(), pixels.end(), 0xFF);
    surface = {};
    // Every surface points back at the host's devobj, so the DDI calls find the device through it.
    surface.dhpdev = &devobj_;
    surface.sizlBitmap = {width, height};
    surface.cjBits = static_cast<ULONG>(pixels.size());
    surface.pvBits = pixels.data();
    surface.pvScan0 = pixels.data();
    surface.lDelta = static_cast<LONG>(stride);
    surface.iBitmapFormat = format;
    surface.iType = STYPE_BITMAP;
    // The surface is top-down: pvScan0 is the first row and lDelta is positive.
    surface.fjBitmap = BMF_TOPDOWN;
}

bool UnidrvHost::printPage(PageSource& page, const PageOptions& options, std::string* error) {
    if (!pdevEnabled_) {
        setError(error, "the page device is not enabled");
        return false;
    }
    if (page.width() <= 0 || page.height() <= 0) {
        setError(error, "empty page");
        return false;
    }
    // Trouble reported for an earlier page must not appear in this page's error.
    pageTrouble_.clear();
    return options.path == PagePath::Whole ? printWhole(page, options, error) : printBands(page, options, error);
}

void UnidrvHost::textOut(SURFOBJ& surface) {
    // Only the surface is passed; every other TextOut argument is null or zero.
    KVX_CALL_DDI(TextOut, &surface, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
}

void UnidrvHost::setPageError(std::string* error, const std::string& step) const {
    // Example: step "SendPage failed" with the reported text "x" gives "SendPage failed: x".
    setError(error, pageTrouble_.empty() ? step : step + ": " + pageTrouble_);
}

bool UnidrvHost::printWhole(PageSource& page, const PageOptions& options, std::string* error) {
    if (page.format() != BMF_1BPP) {
        setError(error, "an unbanded page is 1 bit per pixel");
        return false;
    }
    // Unbanded pages are drawn on the surface the document was opened with, as Unidrv draws
    // them; a page of another size gets a surface of its own. The page source writes every row
    // of the surface before SendPage reads it.
    const bool onDocumentSurface = docSurface_.pvBits != nullptr && docSurface_.sizlBitmap.cx == page.width() &&
                                   docSurface_.sizlBitmap.cy == page.height();
    // The page surface is rebuilt to the page's size for each page that does not fit the document
    // surface.
    if (!onDocumentSurface) fillSurface(pageSurface_, pagePixels_, page.width(), page.height(), BMF_1BPP, false);
    SURFOBJ& surface = onDocumentSurface ? docSurface_ : pageSurface_;
    if (!KVX_CALL_DDI(StartPage, &surface)) {
        setPageError(error, "StartPage failed");
        return false;
    }
    // The whole page is read in one call at the surface's stride.
    page.readRows(0, page.height(), static_cast<std::uint8_t*>(surface.pvBits), static_cast<std::size_t>(surface.lDelta));
    if (options.textOutEveryBand) textOut(surface);
    if (!KVX_CALL_DDI(SendPage, &surface)) {
        setPageError(error, "SendPage failed");
        return false;
    }
    return true;
}

bool UnidrvHost::printBands(PageSource& page, const PageOptions& options, std::string* error) {
    if (options.bandSize <= 0) {
        setError(error, "band size must be positive");
        return false;
    }
    bandShape_ = options.shape;
    bandSize_ = options.bandSize;
    // Wide bands are strips of rows down the page and tall bands are strips of columns across it.
    // The count rounds up: 7015 rows in 512-row bands take (7015 + 511) / 512 = 14 bands, the last
    // partly past the page.
    const LONG extent = bandShape_ == BandShape::Wide ? page.height() : page.width();
    bandCount_ = (extent + bandSize_ - 1) / bandSize_;
    bandIndex_ = 0;
    const LONG surfaceWidth = bandShape_ == BandShape::Wide ? page.width() : bandSize_;
    const LONG surfaceHeight = bandShape_ == BandShape::Wide ? bandSize_ : page.height();
    // One band-sized surface in the page's own format is reused for every band.
    fillSurface(pageSurface_, pagePixels_, surfaceWidth, surfaceHeight, page.format());

    if (!KVX_CALL_DDI(StartPage, &pageSurface_)) {
        setPageError(error, "StartPage failed");
        return false;
    }
    POINTL origin{};
    // StartBanding sets origin to the first band's position.
    if (!KVX_CALL_DDI(StartBanding, &pageSurface_, &origin)) {
        setPageError(error, "StartBanding failed");
        return false;
    }
    // At most bandCount_ + 1 rounds, so a walk that never reports its end fails instead of
    // looping.
    for (LONG band = 0; band <= bandCount_; ++band) {
        renderBand(page, options, origin);
        if (options.textOutEveryBand) textOut(pageSurface_);
        if (band == options.sendPageAfterBand) KVX_CALL_DDI(SendPage, &pageSurface_);
        if (!KVX_CALL_DDI(NextBand, &pageSurface_, &origin)) {
            setPageError(error, "NextBand failed");
            return false;
        }
        // An origin of (-1, -1) from NextBand marks the end of the page.
        if (origin.x == -1 && origin.y == -1) return true;
    }
    setError(error, "the band walk did not end");
    return false;
}

bool UnidrvHost::advanceBand(POINTL* next) {
    // Example with 14 bands of 512 rows: index 1 gives origin (0, 512), and once the index reaches
    // 14 the origin becomes (-1, -1).
    ++bandIndex_;
    if (bandIndex_ >= bandCount_) {
        *next = {-1, -1};
        return false;
    }
    const LONG offset = bandIndex_ * bandSize_;
    *next = bandShape_ == BandShape::Wide ? POINTL{0, offset} : POINTL{offset, 0};
    return true;
}

// Draws the part of the page under the band at `origin`; what lies past the page is white.
void UnidrvHost::renderBand(PageSource& page, const PageOptions&, POINTL origin) {
    const auto surfaceStride = static_cast<std::size_t>(pageSurface_.lDelta);
    const unsigned bpp = bitsPerPixel(page.format());
    if (bandShape_ == BandShape::Wide) {
        // The source writes whole rows; only the band's rows past the page's end need blanking.
        const LONG rows = std::clamp<LONG>(page.height() - origin.y, 0, bandSize_);
        if (rows > 0) page.readRows(origin.y, rows, pagePixels_.data(), surfaceStride);
        const std::size_t written = std::min(pagePixels_.size(), static_cast<std::size_t>(rows) * surfaceStride);
        std::fill(pagePixels_.begin() + static_cast<std::ptrdiff_t>(written), pagePixels_.end(), 0xFF);
        return;
    }
    std::fill(pagePixels_.begin(), pagePixels_.end(), 0xFF);
    // A tall band takes columns of every row: read the page a slice of rows at a time.
    const LONG columns = std::min(bandSize_, page.width() - origin.x);
    const std::size_t pageStride = dibStride(static_cast<std::size_t>(page.width()), bpp);
    constexpr LONG kSliceRows = 64;
    std::vector<std::uint8_t> slice(pageStride * kSliceRows);
    // The page is read in slices of 64 full-width rows, which bounds the temporary buffer, and
    // each row's columns from origin.x are copied into the band row of the same y.
    for (LONG y0 = 0; y0 < page.height(); y0 += kSliceRows) {
        const LONG rows = std::min(kSliceRows, page.height() - y0);
        page.readRows(y0, rows, slice.data(), pageStride);
        for (LONG r = 0; r < rows; ++r) {
            const std::uint8_t* from = slice.data() + static_cast<std::size_t>(r) * pageStride;
            std::uint8_t* to = pagePixels_.data() + static_cast<std::size_t>(y0 + r) * surfaceStride;
            // At 24 bpp, 3 bytes are copied per pixel; other formats go pixel by pixel through
            // copyPixels.
            if (bpp == 24) {
                std::memcpy(to, from + static_cast<std::size_t>(origin.x) * 3, static_cast<std::size_t>(columns) * 3);
            } else {
                render::rows::copyPixels(from, static_cast<std::size_t>(origin.x), static_cast<std::size_t>(columns), to);
            }
        }
    }
}

#undef KVX_CALL_DDI

void UnidrvHost::disable() {
    // The page device is disabled before the driver, and each flag clears whether or not its call
    // ran, so a second disable calls nothing.
    if (pdevEnabled_ && plugin_ != nullptr) plugin_->DisablePDEV(&devobj_);
    pdevEnabled_ = false;
    if (driverEnabled_ && plugin_ != nullptr) plugin_->DisableDriver();
    driverEnabled_ = false;
}

HRESULT UnidrvHost::release() {
    if (plugin_ != nullptr) {
        plugin_->Release();
        plugin_ = nullptr;
    }
    // Once the plug-in object is released, reports whether the server says it can unload.
    return server_.canUnloadNow();
}

std::vector<std::string> UnidrvHost::eventNames() const {
    std::vector<std::string> names;
    names.reserve(events_.size());
    for (const auto& event : events_) names.push_back(event.name);
    return names;
}

// Events are kept in call order, and eventNames returns their names in that order.
void UnidrvHost::record(std::string name, std::optional<POINTL> point) { events_.push_back({std::move(name), point}); }

std::size_t UnidrvHost::spool(const void* bytes, std::size_t size) {
    // Without a sink every byte counts as taken; zero bytes never reach the sink.
    if (!options_.sink) return size;
    if (size == 0) return 0;
    const std::size_t taken = options_.sink({static_cast<const std::uint8_t*>(bytes), size});
    // A sink that takes less than it was given marks the document to be aborted at endDoc.
    if (taken < size) spoolShort_ = true;
    return taken;
}

}  // namespace kvx::platform::unidrv
