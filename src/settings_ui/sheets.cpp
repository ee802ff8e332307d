// The plug-in's property sheets: sheet initialisation and the pages it adds.
#include "common/oemdev.h"
#include "common/settings.h"
#include "common/shared_state.h"
#include "platform/base/codepage.h"
#include "platform/base/last_error.h"
#include "platform/profile/profile.h"
#include "platform/spooler/printer_info.h"
#include "settings_ui/doc_items.h"
#include "settings_ui/oem_ui.h"
#include "settings_ui/pages.h"
#include "settings_ui/ui_state.h"

namespace kvx::settings_ui {

using namespace platform;

namespace {

// A Document sheet adds the other-options page, and a Device sheet adds the fingerprint page and
// the About page.
enum class SheetKind { Document, Device };

// Copies the layout and paper fields of the public DEVMODE into the private OEMDEV, so that the
// pages start from what the public block holds. When either block is missing, nothing changes.
void takeOverPublicMode(OEMUIPSPARAM& param) {
    auto* dm = param.pPublicDM;
    auto* dev = static_cast<OEMDEV*>(param.pOEMDM);
    if (dm == nullptr || dev == nullptr) return;
    kTrace.verbose("Updating... lpoemdev <- lpdm\r\n");
    dev->Orientation = dm->dmOrientation;
    dev->DSided = dm->dmDuplex;
    dev->PrintQuality = dm->dmPrintQuality;
    dev->YResolution = dm->dmYResolution;
    dev->PaperSize = dm->dmPaperSize;
    dev->Tray = dm->dmDefaultSource;
    dev->Copies = dm->dmCopies;
    dev->Collate = dm->dmCollate;
}

// Writes the printer name under [DRVDRV] MDL and the port under [DRVSPA] zPort in the shared state
// file. A null printer name is written as an empty string. When the spooler gives no port, the
// build's default port from the loaded settings is written instead. stateFile must already be set
// by initialisePaths().
void writePrinterAndPort(const OEMUIPSPARAM& param) {
    const std::string stateFile = uiState().stateFile;
    const std::u16string printerName = param.pPrinterName != nullptr ? std::u16string(param.pPrinterName) : u"";
    profile::writeTextW(stateFile, u"DRVDRV", u"MDL", printerName);
    std::u16string port;
    if (auto read = spooler::GetPrinterPortName(param.hPrinter)) {
        port = *read;
    } else {
        port = utf8ToUtf16(defaultPortName(buildProfile(), loadSettings()));
        kTrace.verbose("Write [DRVSPA] zPort=%s\r\n", utf16ToUtf8(port).c_str());
    }
    profile::writeTextW(stateFile, u"DRVSPA", u"zPort", port);
}

// The page's lParam points at the caller's OEMUIPSPARAM, so every page procedure reaches the same
// DEVMODE blocks and heap. The template is looked up through uiState().module. Without a
// pfnComPropSheet callback, the function returns 0 and adds nothing.
LONG_PTR addPage(const PROPSHEETUI_INFO& info, OEMUIPSPARAM& param, int dialog, const WCHAR* title, DLGPROC procedure) {
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof(PROPSHEETPAGEW);
    page.dwFlags = PSP_USETITLE | PSP_HASHELP;
    page.hInstance = uiState().module;
    page.pszTemplate = MAKEINTRESOURCEW(dialog);
    page.pszTitle = title;
    page.pfnDlgProc = procedure;
    page.lParam = reinterpret_cast<LPARAM>(&param);
    if (info.pfnComPropSheet == nullptr) return 0;
    return info.pfnComPropSheet(info.hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&page), 0);
}

// The order matters: initialisePaths() has to run before writePrinterAndPort(), which writes into
// the state file path it sets. A null lParamInit returns 0 with nothing added.
LONG_PTR initialiseSheet(SheetKind kind, PROPSHEETUI_INFO& info) {
    auto* param = reinterpret_cast<OEMUIPSPARAM*>(info.lParamInit);
    if (param == nullptr) return 0;
    takeOverPublicMode(*param);
    if (auto* dev = static_cast<OEMDEV*>(param->pOEMDM)) RefreshUserForms(*dev, param->hPrinter);
    GetItemValues();
    initialisePaths();
    setHelpFilePath();
    writePrinterAndPort(*param);
    // GetStringResource(heap, 2, 113) reads [DLG_MSG] T113 and falls back to kStringDefaults[2]
    // when the file has no entry. The page result becomes the sheet's Result.
    if (kind == SheetKind::Document) {
        return addPage(info, *param, kOtherOptionsDialog, GetStringResource(param->hOEMHeap, 2, 113),
                       &OtherOptionsDlgProc);
    }
    static constexpr char16_t kFingerprintTitle[] = u"指纹识别";
    // For the device sheet, the fingerprint page's own add result is discarded. Only the About
    // page's result, from T122 with default index 9, is returned.
    addPage(info, *param, kDeviceFunctionsDialog, heapText(param->hOEMHeap, kFingerprintTitle), &PaperQualityDlgProc);
    return addPage(info, *param, kAboutDialog, GetStringResource(param->hOEMHeap, 9, 122), &VersionDlgProc);
}

HRESULT propertySheets(SheetKind kind, PROPSHEETUI_INFO* info, LPARAM lParam) {
    // A null info or a version mismatch sets ERROR_INVALID_PARAMETER and fails. Every other call
    // returns S_OK and reports through info->Result.
    if (info == nullptr || info->Version != PROPSHEETUI_INFO_VERSION) {
        kTrace.error(kind == SheetKind::Document ? "OEMDocumentPropertySheets() ERROR_INVALID_PARAMETER.\r\n"
                                                 : "hrOEMDevicePropertySheets() ERROR_INVALID_PARAMETER.\r\n");
        setLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
    switch (info->Reason) {
        case PROPSHEETUI_REASON_INIT:
            kTrace.verbose(kind == SheetKind::Document ? "hrOEMDocumentPropertySheets() - PROPSHEETUI_REASON_INIT\r\n"
                                                       : "hrOEMDevicePropertySheets() - PROPSHEETUI_REASON_INIT\r\n");
            info->Result = static_cast<ULONG_PTR>(initialiseSheet(kind, *info));
            break;
        case PROPSHEETUI_REASON_GET_INFO_HEADER: {
            static constexpr char16_t kHeaderTitle[] = u"OEM UI Page";
            // The header title points at a static array, so it outlives the call.
            if (auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam)) header->pTitle = kHeaderTitle;
            info->Result = TRUE;
            break;
        }
        case PROPSHEETUI_REASON_DESTROY: info->Result = TRUE; break;
        case PROPSHEETUI_REASON_SET_RESULT:
            // The result handed in by the sheet is passed back unchanged, and a null lParam leaves
            // Result as it was.
            if (auto* result = reinterpret_cast<SETRESULT_INFO*>(lParam)) info->Result = static_cast<ULONG_PTR>(result->Result);
            break;
        case PROPSHEETUI_REASON_GET_ICON: info->Result = 0; break;
        default: break;
    }
    return S_OK;
}

}  // namespace

void setLastErrorInvalid() { setLastError(ERROR_INVALID_PARAMETER); }

HRESULT hrOEMDocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam) {
    return propertySheets(SheetKind::Document, info, lParam);
}

HRESULT hrOEMDevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam) {
    return propertySheets(SheetKind::Device, info, lParam);
}

}  // namespace kvx::settings_ui
