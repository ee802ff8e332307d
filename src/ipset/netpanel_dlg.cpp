/*
 * Runs the network settings dialog: each press of Find or Save opens a new Transport through the
 * opener and discards it when the handler returns. Find sends "CheckIP?" and reads the address,
 * mask and gateway from the first twelve reply bytes. It shows them as current values, fills the
 * entry fields and compares the address with the driver's port address read from win.ini. Save
 * packs the three entry fields into a "SetIP=" command. The entry fields and the Save button are
 * enabled only after a successful Find. Every save and every failure disables them again, so each
 * change needs a new query first.
 */
#include <array>
#include <cstdio>

#include "common/build_profile.h"
#include "common/shared_state.h"
#include "ipset/ipset.h"
#include "platform/profile/profile.h"

namespace kvx::ipset {

namespace {

using platform::ui::Dialog;
using platform::ui::IpAddress;
using platform::ui::Message;
using platform::ui::MessageKind;

constexpr std::string_view kNotConnected = "未连接打印机设备";
constexpr std::string_view kCommunicationError = "通讯错误";
constexpr std::string_view kConnected = "已连接打印机设备，请设置网络参数";
constexpr std::string_view kMismatch = "打印机IP与本地驱动IP不匹配，请重新设置打印机网络参数！";
constexpr std::string_view kDriverMissing = "网络打印驱动未安装！";
constexpr std::string_view kSetDone = "网络参数设置成功";
constexpr std::string_view kSetFailed = "网络参数设置失败";
constexpr std::string_view kWarning = "WARNING";
constexpr std::string_view kCheckIp = "CheckIP?";
// This is the capacity passed to the win.ini read; a longer stored value comes back cut to fit.
constexpr std::size_t kDriverAddressCapacity = 32;

// One Line groups the three controls of one value, so every loop handles address, mask and gateway
// the same way.
struct Line {
    int current;      // current-value text
    const char* title;
    int label;        // label of the entry field
    int entry;        // entry field
};

// The order here (address, mask, gateway) is the order of the reply bytes and of the SetIP command
// bytes; reordering it would mix up the values.
constexpr std::array<Line, 3> kLines{{
    {IDC_CURRENT_ADDRESS, "当前IP地址：", IDC_LABEL_ADDRESS, IDC_NEW_ADDRESS},
    {IDC_CURRENT_MASK, "当前子网掩码：", IDC_LABEL_MASK, IDC_NEW_MASK},
    {IDC_CURRENT_GATEWAY, "当前默认网关：", IDC_LABEL_GATEWAY, IDC_NEW_GATEWAY},
}};

std::string dotted(const IpAddress& address) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
    return text;
}

void showCurrentValues(Dialog& dialog, const std::array<IpAddress, 3>& values) {
    for (std::size_t i = 0; i < kLines.size(); ++i) {
        dialog.setText(kLines[i].current, std::string(kLines[i].title) + dotted(values[i]));
    }
}

// Only the title is shown, which drops any value appended by showCurrentValues.
void resetCurrentValues(Dialog& dialog) {
    for (const auto& line : kLines) dialog.setText(line.current, line.title);
}

void clearEntries(Dialog& dialog) {
    for (const auto& line : kLines) dialog.clearAddress(line.entry);
}

// The Find button is not included here, so a new query stays possible whatever the state.
void enableSettings(Dialog& dialog, bool enabled) {
    for (const auto& line : kLines) {
        dialog.enable(line.current, enabled);
        dialog.enable(line.label, enabled);
        dialog.enable(line.entry, enabled);
    }
    dialog.enable(IDC_SAVE, enabled);
}

// After a failed query: nothing can be set until the next query succeeds.
void resetAll(Dialog& dialog) {
    resetCurrentValues(dialog);
    clearEntries(dialog);
    enableSettings(dialog, false);
}

// The value comes from the network profile's monitor section, key kPrintPortInUse; the default is
// "". An empty result means no driver port is recorded.
std::string driverPortAddress() {
    return platform::profile::readWinIniText(networkProfile().monitorSection, state::winini::kPrintPortInUse, "",
                                             kDriverAddressCapacity);
}

}  // namespace

// Returning true marks the message as handled; false leaves it to the default handling.
bool CnetpanelDlg::onMessage(Dialog& dialog, const Message& message) {
    switch (message.kind) {
        case MessageKind::InitDialog: {
            std::string about = dialog.loadString(IDS_ABOUTBOX);
            // The About menu item is added only when string 101 loads as non-empty.
            if (!about.empty()) dialog.appendSystemMenu(IDM_ABOUTBOX, about);
            return true;
        }
        case MessageKind::Command:
            // Only button clicks reach the two handlers; other notifications from the same
            // controls are passed on.
            if (message.code != platform::ui::BN_CLICKED) return false;
            if (message.id == IDC_FIND) {
                findDevice(dialog);
                return true;
            }
            if (message.id == IDC_SAVE) {
                saveSettings(dialog);
                return true;
            }
            return false;
        case MessageKind::SysCommand:
            // The low four bits are masked off, so any command from 0x10 to 0x1F counts as the
            // About command.
            if ((message.id & 0xFFF0) != IDM_ABOUTBOX) return false;
            {
                platform::ui::DefaultProcedure about;
                dialog.runModal(IDD_ABOUTBOX, about);
            }
            return true;
        default: return false;
    }
}

void CnetpanelDlg::findDevice(Dialog& dialog) {
    std::string driverAddress = driverPortAddress();
    // The driver address field is disabled, so it only displays the value read from win.ini.
    dialog.enable(IDC_DRIVER_ADDRESS, false);

    auto transport = opener_.open();
    if (!transport->connected()) {
        dialog.messageBox(kNotConnected, kWarning);
        dialog.setText(IDC_MESSAGE, kNotConnected);
        resetAll(dialog);
        return;
    }
    std::optional<Reply> reply;
    // receive is called only after a successful send; any other send result leaves reply empty and
    // is reported as a communication error.
    if (transport->send(kCheckIp) == SendResult::Sent) reply = transport->receive();
    // A first byte of zero is no answer: no printer has an address beginning with 0.
    if (!reply || (*reply)[0] == 0) {
        dialog.setText(IDC_MESSAGE, kCommunicationError);
        resetAll(dialog);
        return;
    }

    // Reply bytes 0 to 3 are the address, 4 to 7 the mask and 8 to 11 the gateway; bytes 12 to 19
    // are ignored. A reply starting C0 A8 01 14 gives the address 192.168.1.20.
    std::array<IpAddress, 3> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        for (std::size_t b = 0; b < 4; ++b) values[i][b] = (*reply)[i * 4 + b];
    }
    dialog.setText(IDC_MESSAGE, kConnected);
    showCurrentValues(dialog, values);
    // The entries start out holding the current values, so pressing Save without edits sends the
    // same settings back.
    for (std::size_t i = 0; i < kLines.size(); ++i) dialog.setAddress(kLines[i].entry, values[i]);
    if (!driverAddress.empty()) {
        dialog.setText(IDC_DRIVER_ADDRESS, driverAddress);
        if (driverAddress != dotted(values[0])) dialog.messageBox(kMismatch, kWarning);
    } else {
        // The settings are still enabled when no driver address is found; the warning is only
        // informational.
        dialog.messageBox(kDriverMissing, kWarning);
    }
    enableSettings(dialog, true);
}

void CnetpanelDlg::saveSettings(Dialog& dialog) {
    // Save opens its own link, which may be USB even if the query went over TCP, or the reverse.
    auto transport = opener_.open();
    if (!transport->connected()) {
        dialog.setText(IDC_MESSAGE, kNotConnected);
        resetAll(dialog);
        return;
    }
    std::array<IpAddress, 3> values{};
    for (std::size_t i = 0; i < kLines.size(); ++i) values[i] = dialog.address(kLines[i].entry);
    // The entered values are shown as current before sending; if the send fails,
    // resetCurrentValues removes them again.
    showCurrentValues(dialog, values);

    // "SetIP=" + address, mask and gateway as raw bytes, most significant first + ";".
    std::string command = "SetIP=";
    for (const auto& value : values) {
        for (std::uint8_t byte : value) command.push_back(static_cast<char>(byte));
    }
    command.push_back(';');

    SendResult result = transport->send(command);
    if (result == SendResult::Sent) {
        // The network printer answers the change; nothing in the answer is used.
        if (!transport->viaUsb()) transport->receive();
        dialog.setText(IDC_MESSAGE, kSetDone);
    } else {
        // NoChannel is shown as a communication error; NotSent is shown as a failed setting.
        dialog.setText(IDC_MESSAGE, result == SendResult::NoChannel ? kCommunicationError : kSetFailed);
        resetCurrentValues(dialog);
    }
    // A new query is needed before the next change.
    clearEntries(dialog);
    enableSettings(dialog, false);
}

int runNetPanel(platform::ui::Host& host, TransportOpener& opener) {
    CnetpanelDlg dialog(opener);
    return host.runModal(IDD_NETPANEL_DIALOG, dialog, nullptr);
}

}  // namespace kvx::ipset
