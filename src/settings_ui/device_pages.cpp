// The device sheet's pages: the device functions page and the About page.
#include "platform/ui/message.h"
#include "settings_ui/pages.h"
#include "settings_ui/ui_state.h"

namespace kvx::settings_ui {

using namespace platform;

// The fingerprint commands and the administrator password come with the page's own
// procedures; until the password is proved the page's controls stay disabled, which is all
// this procedure keeps of them.
INT_PTR PaperQualityDlgProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            kTrace.verbose("PaperQualityDlgProc - WM_INITDIALOG\r\n");
            keepSheetParam(window, lParam);
            setHelpFilePath();
            return TRUE;
        case WM_NOTIFY: commonNotify(window, lParam, true); return TRUE;
        case WM_HELP: {
            const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
            helpOnControl(info != nullptr ? info->iCtrlId : 0);
            return TRUE;
        }
        default: return FALSE;
    }
}

INT_PTR VersionDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            kTrace.verbose("VersionDlgProc\r\n");
            keepSheetParam(window, lParam);
            return TRUE;
        case WM_DRAWITEM: return TRUE;  // the driver's picture is the platform's bitmap
        case WM_NOTIFY: commonNotify(window, lParam, true); return TRUE;
        case WM_HELP: {
            const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
            helpOnControl(info != nullptr ? info->iCtrlId : 0);
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            return id == ui::IDOK || id == ui::IDCANCEL ? TRUE : FALSE;
        }
        default: return FALSE;
    }
}

}  // namespace kvx::settings_ui
