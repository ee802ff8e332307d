/*
 * Handles only the OK click: if any of the four address fields is empty it warns and keeps the
 * dialog open; otherwise it copies the bytes into address_ and ends with IDOK; other messages go
 * to default handling.
 */
#include "installer/wizard/ip_address_dlg.h"

#include "installer/wizard/wizard_ids.h"
#include "installer/wizard/wizard_strings.h"

namespace kvx::installer::wizard {

namespace ui = platform::ui;

bool IpAddressDlg::onMessage(ui::Dialog& dialog, const ui::Message& message) {
    if (message.kind != ui::MessageKind::Command || message.id != ui::IDOK || message.code != ui::BN_CLICKED) {
        return false;
    }
    const ui::IpFields fields = dialog.addressFields(IDC_IPADDRESS);
    for (const auto& field : fields) {
        if (!field) {
            dialog.messageBox(kIpErrorText, kIpErrorCaption, ui::MessageBoxIcon::Warning);
            return true;
        }
    }
    // The bytes are written only after every field proved filled, so a refused address leaves
    // address_ unchanged.
    for (std::size_t i = 0; i < fields.size(); ++i) address_[i] = *fields[i];
    dialog.end(ui::IDOK);
    return true;
}

}  // namespace kvx::installer::wizard
