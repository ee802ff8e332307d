// Pages that plug-ins add to a sheet with a PROPSHEETPAGEW record: the dialog procedure is
// a function of the platform's shape (window, message, wParam, lParam). Here the window
// handle is the page's Dialog, and the messages carry what the platform's do:
//
//   WM_INITDIALOG  lParam: the PROPSHEETPAGEW the page was added with
//   WM_COMMAND     wParam: control id in the low word, notification code in the high word
//   WM_NOTIFY      lParam: an NMHDR with the PSN_* code
//   WM_HELP        lParam: a HELPINFO naming the control
//   WM_DRAWITEM    wParam: the owner-drawn control
//
// A procedure acts on its page through dialogOf(window).
#pragma once

#include "platform/cpsui/cpsui.h"
#include "platform/ui/dialog.h"

namespace kvx::platform {

inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_HELP = 0x0053;
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;

struct NMHDR {
    HWND hwndFrom;
    ULONG_PTR idFrom;
    UINT code;
};

struct HELPINFO {
    UINT cbSize;
    int iContextType;
    int iCtrlId;
    HANDLE hItemHandle;
    ULONG_PTR dwContextId;
};

constexpr WORD LOWORD(WPARAM value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(WPARAM value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(int low, int high) {
    return (static_cast<WPARAM>(static_cast<WORD>(high)) << 16) | static_cast<WORD>(low);
}

inline ui::Dialog* dialogOf(HWND window) { return static_cast<ui::Dialog*>(window); }
inline HWND windowOf(ui::Dialog& dialog) { return &dialog; }

// Runs a page's procedure for the dialog runtime. The page record is copied when the page
// is added, so the procedure sees its own copy at WM_INITDIALOG, as on the platform.
class PageProcedure final : public ui::DialogProcedure {
public:
    explicit PageProcedure(const PROPSHEETPAGEW& page) : page_(page) {}
    bool onMessage(ui::Dialog& dialog, const ui::Message& message) override;
    const PROPSHEETPAGEW& page() const { return page_; }

private:
    PROPSHEETPAGEW page_;
};

}  // namespace kvx::platform
