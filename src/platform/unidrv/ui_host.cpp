/*
 * Hosts a printer UI plug-in from an in-process COM server in the way Unidrv drives it. create
 * opens the printer, makes the plug-in's IPrintOemUI object, publishes a helper to it, reads its
 * info and the size of its private device mode block; later calls depend on these. Device modes
 * are handled as a public DEVMODEW plus that private block: defaultDevMode has the plug-in fill
 * defaults, and validateDevMode keeps the known-good public fields and has the plug-in merge or
 * convert the private block. openSheet builds a UiSheet whose parameter records point into the
 * sheet itself, asks the plug-in for its pages and items, and puts them into a property sheet.
 * After the sheet closes, finish tells the plug-in the result once and returns the validated
 * device mode when the user accepted.
 */
#include "platform/unidrv/ui_host.h"

#include <algorithm>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/trace.h"
#include "platform/unidrv/unidrv_items.h"

namespace kvx::platform::unidrv {

namespace {

// A null error pointer is allowed and leaves nothing to write.
void setError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

void traceHost(const char* text) { tracef(kTraceLevelVerbose, "UNIDRVUI: %s\n", text); }

// Only portrait and landscape count as valid.
bool validOrientation(SHORT value) { return value == DMORIENT_PORTRAIT || value == DMORIENT_LANDSCAPE; }

}  // namespace

// Unidrv's helper for UI plug-ins. The plug-in only holds it; the host owns it.
class UnidrvUiHost::DriverHelper final : public IPrintOemDriverUI {
public:
    // Answers only IUnknown and IPrintOemDriverUI.
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IPrintOemDriverUI) {
            *object = static_cast<IPrintOemDriverUI*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    // The count is kept but nothing is freed at zero; helper_ owns the object.
    ULONG Release() override { return --refs_; }
    // Each query the plug-in makes through the helper fails with E_NOTIMPL.
    HRESULT DrvGetDriverSetting(PVOID, const char*, PVOID, DWORD, DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT DrvUpgradeRegistrySetting(HANDLE, const char*, const char*) override { return E_NOTIMPL; }
    HRESULT DrvUpdateUISetting(PVOID, PVOID, DWORD, DWORD) override { return E_NOTIMPL; }

private:
    ULONG refs_ = 0;
};

UnidrvUiHost::UnidrvUiHost(InProcServer server, UiHostOptions options)
    : server_(std::move(server)), options_(std::move(options)) {}

// Releases the plug-in; the unload answer is dropped.
UnidrvUiHost::~UnidrvUiHost() { release(); }

// Returns only a fully initialised host; on failure error is set and the partly built host is
// destroyed, which releases a plug-in already created.
std::unique_ptr<UnidrvUiHost> UnidrvUiHost::create(InProcServer server, UiHostOptions options, std::string* error) {
    std::unique_ptr<UnidrvUiHost> host(new UnidrvUiHost(std::move(server), std::move(options)));
    if (!host->initialise(error)) return nullptr;
    return host;
}

// The steps must run in this order: the helper exists before the plug-in is made so it can be
// published, and the private size is asked last. The signature and version read from GetInfo are
// only checked for success, not kept.
bool UnidrvUiHost::initialise(std::string* error) {
    printer_ = spooler::Printer::open(options_.printerName);
    if (!printer_) {
        setError(error, "no printer name");
        return false;
    }
    helper_ = std::make_unique<DriverHelper>();
    // Tells which creation step failed, to choose the message.
    InProcServer::CreateStep failed;
    void* object = server_.createObject(options_.clsid, IID_IPrintOemUI, &failed);
    if (object == nullptr) {
        setError(error, failed == InProcServer::CreateStep::ClassObject ? "DllGetClassObject failed"
                                                                          : "CreateInstance of IPrintOemUI failed");
        return false;
    }
    plugin_ = static_cast<IPrintOemUI*>(object);
    if (FAILED(plugin_->PublishDriverInterface(static_cast<IPrintOemDriverUI*>(helper_.get())))) {
        setError(error, "PublishDriverInterface failed");
        return false;
    }
    DWORD signature = 0;
    DWORD version = 0;
    DWORD needed = 0;
    if (FAILED(plugin_->GetInfo(OEMGI_GETSIGNATURE, &signature, sizeof signature, &needed)) ||
        FAILED(plugin_->GetInfo(OEMGI_GETVERSION, &version, sizeof version, &needed))) {
        setError(error, "GetInfo failed");
        return false;
    }
    OEMDMPARAM sizeParam{};
    sizeParam.cbSize = sizeof sizeParam;
    // A zero size counts as failure, so privateSize_ is positive afterwards.
    if (FAILED(plugin_->DevMode(OEMDM_SIZE, &sizeParam)) || sizeParam.cbBufSize == 0) {
        setError(error, "DevMode size failed");
        return false;
    }
    privateSize_ = sizeParam.cbBufSize;
    return true;
}

// Releases the plug-in at most once and returns the server's answer to whether it can unload.
HRESULT UnidrvUiHost::release() {
    if (plugin_ != nullptr) {
        plugin_->Release();
        plugin_ = nullptr;
    }
    return server_.canUnloadNow();
}

// A4 portrait at 600 by 600 dpi, monochrome, one copy, no duplex; paper width and length are in
// tenths of a millimetre.
DEVMODEW UnidrvUiHost::defaultPublic() const {
    DEVMODEW dm{};
    // Leaves at least one zeroed character so the name stays terminated.
    const std::size_t length = std::min<std::size_t>(options_.printerName.size(), std::size(dm.dmDeviceName) - 1);
    std::copy_n(options_.printerName.begin(), length, dm.dmDeviceName);
    dm.dmSpecVersion = kDevModeSpecVersion;
    dm.dmDriverVersion = kUnidrvDriverVersion;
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
    dm.dmNup = 1;
    dm.dmMediaType = 1;
    return dm;
}

// The plug-in gets the same record as input and output, so it may adjust the public fields in
// place. A refusal is only traced and the zero-filled block is still used.
std::vector<std::uint8_t> UnidrvUiHost::defaultDevMode() {
    DEVMODEW dm = defaultPublic();
    std::vector<std::byte> block(privateSize_);
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = printer_->handle();
    param.pPublicDMIn = &dm;
    param.pPublicDMOut = &dm;
    param.pOEMDMOut = block.data();
    param.cbBufSize = privateSize_;
    if (FAILED(plugin_->DevMode(OEMDM_DEFAULT, &param))) traceHost("plug-in refused the default device mode");
    return joinDevMode(dm, block);
}

// Starts from the complete defaults and copies over only public values in the ranges below; input
// that does not split into the two parts returns the defaults as they are.
std::vector<std::uint8_t> UnidrvUiHost::validateDevMode(std::span<const std::uint8_t> incoming) {
    std::vector<std::uint8_t> defaults = defaultDevMode();
    auto parts = splitDevMode(incoming);
    if (!parts) {
        traceHost("not a device mode: defaults");
        return defaults;
    }
    DevModeParts result = *splitDevMode(defaults);
    DEVMODEW& out = result.publicDm;
    const DEVMODEW& in = parts->publicDm;
    // Public settings that hold a value this driver knows are kept; the rest stay default.
    if (validOrientation(in.dmOrientation)) out.dmOrientation = in.dmOrientation;
    // Size, width, length and form name move together so they never describe two papers.
    if (in.dmPaperSize > 0) {
        out.dmPaperSize = in.dmPaperSize;
        out.dmPaperWidth = in.dmPaperWidth;
        out.dmPaperLength = in.dmPaperLength;
        std::copy(std::begin(in.dmFormName), std::end(in.dmFormName), out.dmFormName);
    }
    if (in.dmCopies >= 1 && in.dmCopies <= 999) out.dmCopies = in.dmCopies;
    if (in.dmDefaultSource > 0) out.dmDefaultSource = in.dmDefaultSource;
    if (in.dmPrintQuality > 0) out.dmPrintQuality = in.dmPrintQuality;
    if (in.dmYResolution > 0) out.dmYResolution = in.dmYResolution;
    if (in.dmDuplex >= 1 && in.dmDuplex <= 3) out.dmDuplex = in.dmDuplex;
    if (in.dmCollate == 0 || in.dmCollate == 1) out.dmCollate = in.dmCollate;
    if (in.dmNup >= 1) out.dmNup = in.dmNup;
    if (in.dmMediaType >= 1) out.dmMediaType = in.dmMediaType;
    // Anything but the colour value becomes monochrome.
    out.dmColor = in.dmColor == DMCOLOR_COLOR ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
    keepUnidrvOwnSettings(in, out);

    // Without an incoming private block the plug-in is not called and the default block stays.
    if (!parts->privateBlock.empty()) {
        // The plug-in reads the input block within its own header's size; a short block is
        // padded so that a header claiming more than was stored reads zeros, not past the end.
        std::vector<std::byte> input = parts->privateBlock;
        if (input.size() < privateSize_) input.resize(privateSize_);
        // Same version and same private size mean a merge; anything else asks the plug-in to
        // convert.
        const bool sameDriver = in.dmDriverVersion == kUnidrvDriverVersion && in.dmDriverExtra == privateSize_;
        OEMDMPARAM param{};
        param.cbSize = sizeof param;
        param.hPrinter = printer_->handle();
        param.pPublicDMIn = &parts->publicDm;
        param.pPublicDMOut = &out;
        param.pOEMDMIn = input.data();
        // The output goes into the default block, which the plug-in overwrites.
        param.pOEMDMOut = result.privateBlock.data();
        param.cbBufSize = privateSize_;
        traceHost(sameDriver ? "merging the private block" : "converting the private block of another driver version");
        if (FAILED(plugin_->DevMode(sameDriver ? OEMDM_MERGE : OEMDM_CONVERT, &param))) {
            traceHost("plug-in refused the device mode: defaults");
            // A refusal drops the public changes too.
            return defaults;
        }
    }
    return joinDevMode(out, result.privateBlock);
}

std::unique_ptr<UiSheet> UnidrvUiHost::openDocumentSheet(std::span<const std::uint8_t> devmode, ui::Host& ui) {
    return openSheet(devmode, ui, true);
}

std::unique_ptr<UiSheet> UnidrvUiHost::openDeviceSheet(std::span<const std::uint8_t> devmode, ui::Host& ui) {
    return openSheet(devmode, ui, false);
}

// The incoming device mode is validated first, so every sheet starts from a well-formed one. The
// records filled here point into the sheet's own members, so the sheet stays at its heap address.
std::unique_ptr<UiSheet> UnidrvUiHost::openSheet(std::span<const std::uint8_t> devmode, ui::Host& ui, bool document) {
    std::unique_ptr<UiSheet> sheet(new UiSheet(*this, document));
    UiSheet& s = *sheet;
    s.parts_ = *splitDevMode(validateDevMode(devmode));
    s.printerName_ = options_.printerName;

    s.psparam_.cbSize = sizeof(OEMUIPSPARAM);
    s.psparam_.poemuiobj = &s;
    s.psparam_.hPrinter = printer_->handle();
    s.psparam_.pPrinterName = s.printerName_.data();
    s.psparam_.hOEMHeap = s.heap_.handle();
    s.psparam_.pPublicDM = &s.parts_.publicDm;
    s.psparam_.pOEMDM = s.parts_.privateBlock.data();

    if (document) {
        std::vector<OPTITEM> driverItems = buildUnidrvItems(options_.description.get(), s.parts_.publicDm, s.heap_);
        s.driverItemCount_ = static_cast<DWORD>(driverItems.size());
        OEMCUIPPARAM& cuip = s.cuip_;
        cuip.cbSize = sizeof(OEMCUIPPARAM);
        cuip.poemuiobj = &s;
        cuip.hPrinter = printer_->handle();
        cuip.pPrinterName = s.printerName_.data();
        cuip.hOEMHeap = s.heap_.handle();
        cuip.pPublicDM = &s.parts_.publicDm;
        cuip.pOEMDM = s.parts_.privateBlock.data();
        cuip.pDrvOptItems = driverItems.data();
        cuip.cDrvOptItems = s.driverItemCount_;
        DWORD slots = 0;
        // The first call, with no plug-in items, only asks how many slots the plug-in wants; a
        // failure means none.
        if (SUCCEEDED(plugin_->CommonUIProp(OEMCUIP_DOCPROP, &cuip))) slots = cuip.cOEMOptItems;
        // One list: Unidrv's items, then the plug-in's slots, as the tree shows them.
        s.items_.assign(driverItems.begin(), driverItems.end());
        s.items_.resize(driverItems.size() + slots);
        for (std::size_t i = driverItems.size(); i < s.items_.size(); ++i) {
            std::memset(&s.items_[i], 0, sizeof(OPTITEM));
            s.items_[i].cbSize = sizeof(OPTITEM);
        }
        cuip.pDrvOptItems = s.items_.data();
        cuip.pOEMOptItems = slots > 0 ? s.items_.data() + driverItems.size() : nullptr;
        cuip.cOEMOptItems = slots;
        // With no slots the plug-in is not called again.
        if (slots > 0 && FAILED(plugin_->CommonUIProp(OEMCUIP_DOCPROP, &cuip))) traceHost("CommonUIProp failed");
        s.tree_ = std::make_unique<OptionTreePage>("高级", s.items_.data(), static_cast<WORD>(s.items_.size()),
                                                   [&s](CPSUICBPARAM& param) { return s.treeCallback(param); });
    }

    // The sheet's own address is the handle the plug-in passes back to comPropSheet.
    s.info_.cbSize = sizeof(PROPSHEETUI_INFO);
    s.info_.Version = PROPSHEETUI_INFO_VERSION;
    s.info_.hComPropSheet = &s;
    s.info_.pfnComPropSheet = &UiSheet::comPropSheet;
    s.info_.lParamInit = reinterpret_cast<LPARAM>(&s.psparam_);
    // Pages the plug-in adds during these calls collect in added_; the INIT result is kept.
    s.callSheets(PROPSHEETUI_REASON_INIT, 0);
    s.initResult_ = s.info_.Result;
    PROPSHEETUI_INFO_HEADER header{};
    header.cbSize = sizeof header;
    s.callSheets(PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header));

    const std::string caption = utf16ToUtf8(options_.printerName) + (document ? " 打印首选项" : " 属性");
    s.sheet_ = std::make_unique<ui::PropertySheet>(ui, caption);
    // The tree page, when there is one, comes before the plug-in's pages.
    if (s.tree_) s.sheet_->addTreePage(*s.tree_);
    for (auto& page : s.added_) {
        const PROPSHEETPAGEW& record = page.procedure->page();
        s.sheet_->addDialogPage(resourceNumber(record.pszTemplate), utf16ToUtf8(page.title), *page.procedure, 0,
                                static_cast<const ui::Resources*>(record.hInstance));
    }
    return sheet;
}

// ---- UiSheet ----

UiSheet::UiSheet(UnidrvUiHost& host, bool document) : host_(host), document_(document) {}

UiSheet::~UiSheet() {
    // Pages go before the records and heap they point into.
    sheet_.reset();
}

// Result is cleared before each call so an old value is not read as the plug-in's answer.
void UiSheet::callSheets(WORD reason, LPARAM lParam) {
    info_.Reason = reason;
    info_.Result = 0;
    if (document_) {
        host_.plugin_->DocumentPropertySheets(&info_, lParam);
    } else {
        host_.plugin_->DevicePropertySheets(&info_, lParam);
    }
}

// Only page addition is handled; every other function, and a null handle, returns 0.
LONG_PTR UiSheet::comPropSheet(HANDLE handle, UINT function, LPARAM lParam1, LPARAM) {
    auto* sheet = static_cast<UiSheet*>(handle);
    if (sheet == nullptr) return 0;
    if (function == CPSFUNC_ADD_PROPSHEETPAGEW && lParam1 != 0) {
        return sheet->addPage(*reinterpret_cast<const PROPSHEETPAGEW*>(lParam1));
    }
    return 0;
}

// A record shorter than PROPSHEETPAGEW or without hInstance is refused with 0. The title is kept
// only when PSP_USETITLE is set.
LONG_PTR UiSheet::addPage(const PROPSHEETPAGEW& page) {
    if (page.dwSize < sizeof(PROPSHEETPAGEW) || page.hInstance == nullptr) return 0;
    AddedPage added;
    added.procedure = std::make_unique<PageProcedure>(page);
    if ((page.dwFlags & PSP_USETITLE) != 0 && page.pszTitle != nullptr) added.title = page.pszTitle;
    // The last added page's resources are the ones kept.
    pluginResources_ = static_cast<const ui::Resources*>(page.hInstance);
    added_.push_back(std::move(added));
    // The page's handle: its position among the added pages, never 0.
    return static_cast<LONG_PTR>(added_.size());
}

LONG UiSheet::treeCallback(CPSUICBPARAM& param) {
    DEVMODEW& dm = parts_.publicDm;
    const bool itemChange = param.Reason == CPSUICB_REASON_SEL_CHANGED || param.Reason == CPSUICB_REASON_ECB_CHANGED;
    // Unidrv keeps the public device mode in step with its own items: after the plug-in has
    // seen a change (it may correct the selection), before it maps the whole tree.
    if (!itemChange) applyUnidrvItems(items_.data(), static_cast<int>(driverItemCount_), dm);
    LONG action = CPSUICB_ACTION_NONE;
    // The plug-in's callback is optional; its action goes back to the tree.
    if (cuip_.OEMCUIPCallback != nullptr) action = cuip_.OEMCUIPCallback(&param, &cuip_);
    if (itemChange) applyUnidrvItems(items_.data(), static_cast<int>(driverItemCount_), dm);
    return action;
}

// Runs once, and only after the sheet has closed; a dialog result of 1 means accepted.
std::optional<std::vector<std::uint8_t>> UiSheet::finish() {
    if (!sheet_ || !sheet_->closed() || finished_) return std::nullopt;
    finished_ = true;
    const bool ok = sheet_->result() == 1;
    SETRESULT_INFO result{};
    result.cbSize = sizeof result;
    result.hSetResult = this;
    result.Result = ok ? CPSUI_OK : CPSUI_CANCEL;
    callSheets(PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&result));
    // SET_RESULT and DESTROY are sent on cancel as well.
    callSheets(PROPSHEETUI_REASON_DESTROY, 0);
    if (!ok) return std::nullopt;
    // The edited parts are validated again before being returned.
    return host_.validateDevMode(joinDevMode(parts_.publicDm, parts_.privateBlock));
}

}  // namespace kvx::platform::unidrv
