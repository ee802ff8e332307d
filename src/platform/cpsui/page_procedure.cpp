/*
 * Feeds the dialog runtime's messages to a plug-in page's procedure in the platform's message
 * shape, packing ids and codes into wParam and lParam as the header lists. A nonzero answer from
 * the procedure means the message was handled.
 */
#include "platform/cpsui/page_procedure.h"

namespace kvx::platform {

bool PageProcedure::onMessage(ui::Dialog& dialog, const ui::Message& message) {
    if (page_.pfnDlgProc == nullptr) return false;
    HWND window = windowOf(dialog);
    switch (message.kind) {
        case ui::MessageKind::InitDialog:
            // lParam points at this object's own copy of the page record, so it stays valid for as
            // long as the page's procedure object lives.
            return page_.pfnDlgProc(window, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&page_)) != 0;
        case ui::MessageKind::Command:
            return page_.pfnDlgProc(window, WM_COMMAND, MAKEWPARAM(message.id, message.code), 0) != 0;
        case ui::MessageKind::PageNotify: {
            NMHDR header{window, 0, static_cast<UINT>(message.code)};
            return page_.pfnDlgProc(window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header)) != 0;
        }
        case ui::MessageKind::Help: {
            HELPINFO info{sizeof(HELPINFO), 1, message.id, nullptr, 0};
            return page_.pfnDlgProc(window, WM_HELP, 0, reinterpret_cast<LPARAM>(&info)) != 0;
        }
        case ui::MessageKind::DrawItem:
            return page_.pfnDlgProc(window, WM_DRAWITEM, static_cast<WPARAM>(message.id), 0) != 0;
        default: return false;
    }
}

}  // namespace kvx::platform
