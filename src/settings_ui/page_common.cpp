// What the plug-in's three pages share: the sheet block kept with the window, the copies
// between the device modes at activation, help and the notification answers.
#include "platform/ui/help.h"
#include "platform/ui/message.h"
#include "settings_ui/pages.h"
#include "settings_ui/ui_state.h"

namespace kvx::settings_ui {

using namespace platform;

namespace {
// The help context opened by the sheet's help button.
constexpr DWORD kSheetHelpContext = 1003;
// The notification code for the sheet's help button.
constexpr int PSN_HELP = -205;
}  // namespace

// Reads the pointer keepSheetParam stored. A null window gives null without touching any dialog.
OEMUIPSPARAM* sheetParamOf(HWND window) {
    return window != nullptr ? reinterpret_cast<OEMUIPSPARAM*>(dialogOf(window)->userData()) : nullptr;
}

OEMUIPSPARAM* keepSheetParam(HWND window, LPARAM initParam) {
    // At WM_INITDIALOG the parameter is the page record, and the block travels in that record's
    // lParam.
    const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(initParam);
    auto* param = page != nullptr ? reinterpret_cast<OEMUIPSPARAM*>(page->lParam) : nullptr;
    // Null is stored too when there is no page, so later lookups return null instead of stale
    // data.
    dialogOf(window)->setUserData(reinterpret_cast<std::intptr_t>(param));
    return param;
}

// Only these seven fields are copied; the rest of the public mode is left as it was.
void MY2DM(const OEMDEV& dev, DEVMODEW& dm) {
    dm.dmOrientation = dev.Orientation;
    dm.dmPrintQuality = dev.PrintQuality;
    dm.dmYResolution = dev.YResolution;
    dm.dmPaperSize = dev.PaperSize;
    dm.dmDefaultSource = dev.Tray;
    dm.dmCopies = dev.Copies;
    dm.dmCollate = dev.Collate;
}

// The exact reverse of MY2DM over the same seven fields.
void DM2MY(const DEVMODEW& dm, OEMDEV& dev) {
    dev.Orientation = dm.dmOrientation;
    dev.PrintQuality = dm.dmPrintQuality;
    dev.YResolution = dm.dmYResolution;
    dev.PaperSize = dm.dmPaperSize;
    dev.Tray = dm.dmDefaultSource;
    dev.Copies = dm.dmCopies;
    dev.Collate = dm.dmCollate;
}

void helpOnControl(int controlId) {
    // Only the three controls of the map have a topic; the rest ask the help for nothing.
    std::vector<DWORD> map{1111, 1021, 1112, 1021, 1113, 1021, 0, 0};
    kTrace.verbose("help on control %d\r\n", controlId);
    ui::WinHelp(uiState().helpFile, ui::HELP_WM_HELP, std::move(map));
}

void helpForSheet() { ui::WinHelp(uiState().helpFile, ui::HELP_CONTEXT, {kSheetHelpContext}); }

// Returns FALSE for a null header, otherwise 0 or 1 as each case below decides.
INT_PTR commonNotify(HWND window, LPARAM lParam, bool publicToRecord) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header == nullptr) return FALSE;
    const int code = static_cast<int>(header->code);
    switch (code) {
        case ui::PSN_SETACTIVE: {
            kTrace.verbose("%d:NOTIFY...PSN_SETACTIVE \r\n", dialogOf(window)->templateId());
            OEMUIPSPARAM* param = sheetParamOf(window);
            auto* dev = param != nullptr ? static_cast<OEMDEV*>(param->pOEMDM) : nullptr;
            // Copies only when both the record and the public mode exist. Otherwise activation
            // goes ahead with no copy.
            if (dev != nullptr && param->pPublicDM != nullptr) {
                if (publicToRecord) {
                    DM2MY(*param->pPublicDM, *dev);
                } else {
                    MY2DM(*dev, *param->pPublicDM);
                }
            }
            // 0 lets the page become active.
            return 0;
        }
        // Returning 0 lets the page lose activation, accepts Apply and allows Reset. These three
        // cases are traced and nothing more.
        case ui::PSN_KILLACTIVE: kTrace.verbose("NOTIFY...PSN_KILLACTIVE\r\n"); return 0;
        case ui::PSN_APPLY: kTrace.verbose("NOTIFY...PSN_APPLY\r\n"); return 0;
        case ui::PSN_RESET: kTrace.verbose("NOTIFY...PSN_RESET\r\n"); return 0;
        // 1 tells the sheet the help request was handled.
        case PSN_HELP: helpForSheet(); return 1;
        default: return 0;
    }
}

}  // namespace kvx::settings_ui
