// The Unidrv UI host: our stand-in for Unidrv's user-interface module around a settings UI
// plug-in.
//
// It loads the plug-in through its COM entry (IPrintOemUI), hands it the driver UI helper,
// builds, converts and validates device modes through the plug-in's DevMode, and opens the
// printer's two property sheets:
//
// - the document sheet (printing preferences): Unidrv's tree of document items built from
//   the printer description, with the plug-in's items inserted (CommonUIProp, called twice)
//   and the plug-in's callback behind Unidrv's own, followed by the pages the plug-in adds
//   in DocumentPropertySheets;
// - the device sheet (printer properties): the pages the plug-in adds in DevicePropertySheets.
//
// A sheet is shown by whichever ui::Host the caller gives (the headless host in tests and
// scripts, the Qt renderer for people). After OK the sheet's device mode is validated again
// and handed out; after Cancel there is none.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/com/inproc_server.h"
#include "platform/cpsui/heap.h"
#include "platform/cpsui/option_tree.h"
#include "platform/cpsui/page_procedure.h"
#include "platform/spooler/forms.h"
#include "platform/ui/property_sheet.h"
#include "platform/unidrv/devmode_buffer.h"
#include "platform/unidrv/oem_ui.h"
#include "platform/unidrv/printer_description.h"

namespace kvx::platform::unidrv {

struct UiHostOptions {
    CLSID clsid{};
    std::u16string printerName = u"Duorexa";
    std::shared_ptr<const PrinterDescription> description;
};

class UnidrvUiHost;

// One open sheet of the host: the device mode it edits, Unidrv's items, the plug-in's pages.
class UiSheet {
public:
    ~UiSheet();
    UiSheet(const UiSheet&) = delete;
    UiSheet& operator=(const UiSheet&) = delete;

    ui::PropertySheet& sheet() { return *sheet_; }
    // The document tree page (document sheet only).
    OptionTreePage* tree() { return tree_.get(); }
    // The device mode being edited, in place.
    DEVMODEW& publicDevMode() { return parts_.publicDm; }
    std::span<std::byte> privateBlock() { return parts_.privateBlock; }
    // The resources of the plug-in's pages (the modules the pages came from), or nullptr.
    const ui::Resources* pluginResources() const { return pluginResources_; }
    // What the plug-in answered in PROPSHEETUI_INFO::Result at initialisation.
    ULONG_PTR initResult() const { return initResult_; }

    // Ends the sheet as the person did (OK or Cancel, once the sheet is closed): tells the
    // plug-in the result and destroys its part. The validated device mode after OK,
    // nullopt after Cancel or while the sheet is open.
    std::optional<std::vector<std::uint8_t>> finish();

private:
    friend class UnidrvUiHost;
    struct AddedPage {
        std::unique_ptr<PageProcedure> procedure;
        std::u16string title;
    };
    UiSheet(UnidrvUiHost& host, bool document);
    static LONG_PTR comPropSheet(HANDLE sheet, UINT function, LPARAM lParam1, LPARAM lParam2);
    LONG_PTR addPage(const PROPSHEETPAGEW& page);
    LONG treeCallback(CPSUICBPARAM& param);
    void callSheets(WORD reason, LPARAM lParam);

    UnidrvUiHost& host_;
    bool document_;
    SheetHeap heap_;
    std::u16string printerName_;
    DevModeParts parts_;
    std::vector<OPTITEM> items_;  // Unidrv's items, then the plug-in's slots
    DWORD driverItemCount_ = 0;
    OEMCUIPPARAM cuip_{};
    OEMUIPSPARAM psparam_{};
    PROPSHEETUI_INFO info_{};
    ULONG_PTR initResult_ = 0;
    std::unique_ptr<OptionTreePage> tree_;
    std::vector<AddedPage> added_;
    const ui::Resources* pluginResources_ = nullptr;
    std::unique_ptr<ui::PropertySheet> sheet_;
    bool finished_ = false;
};

class UnidrvUiHost {
public:
    // Loads the plug-in object, publishes the driver UI helper and checks GetInfo. nullptr
    // with a reason in `error` on failure.
    static std::unique_ptr<UnidrvUiHost> create(InProcServer server, UiHostOptions options, std::string* error);
    ~UnidrvUiHost();
    UnidrvUiHost(const UnidrvUiHost&) = delete;
    UnidrvUiHost& operator=(const UnidrvUiHost&) = delete;

    // A device mode with every default (public and the plug-in's private block).
    std::vector<std::uint8_t> defaultDevMode();
    // Any device mode made fit for this driver: one that is not a device mode at all gets the
    // defaults; one of another driver version or private size has its private block
    // converted by the plug-in; one of this version is merged into the defaults.
    std::vector<std::uint8_t> validateDevMode(std::span<const std::uint8_t> incoming);

    // Opens a sheet on `devmode` (validated first) shown by `ui`.
    std::unique_ptr<UiSheet> openDocumentSheet(std::span<const std::uint8_t> devmode, ui::Host& ui);
    std::unique_ptr<UiSheet> openDeviceSheet(std::span<const std::uint8_t> devmode, ui::Host& ui);

    IPrintOemUI* plugin() const { return plugin_; }
    DWORD privateSize() const { return privateSize_; }
    HANDLE printerHandle() const { return printer_->handle(); }
    const UiHostOptions& options() const { return options_; }
    // Releases the plug-in object; the server's DllCanUnloadNow answer afterwards.
    HRESULT release();

private:
    friend class UiSheet;
    class DriverHelper;
    UnidrvUiHost(InProcServer server, UiHostOptions options);
    bool initialise(std::string* error);
    DEVMODEW defaultPublic() const;
    std::unique_ptr<UiSheet> openSheet(std::span<const std::uint8_t> devmode, ui::Host& ui, bool document);

    InProcServer server_;
    UiHostOptions options_;
    std::unique_ptr<spooler::Printer> printer_;
    std::unique_ptr<DriverHelper> helper_;
    IPrintOemUI* plugin_ = nullptr;
    DWORD privateSize_ = 0;
};

}  // namespace kvx::platform::unidrv
