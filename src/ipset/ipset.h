// The network address setup tool: reads and sets the network printer's IPv4 address,
// subnet mask and default gateway, over the USB cable when one is attached and otherwise
// over TCP at the address of the installed network driver's port.
//
// The tool's dialog (`CnetpanelDlg`) talks to the printer through a Transport opened anew
// for every button press; the real one (makeTransportOpener) looks for the printer on USB
// first and falls back to TCP.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/settings.h"
#include "platform/devices/clock.h"
#include "platform/devices/usb_print.h"
#include "platform/ui/dialog.h"

namespace kvx::ipset {

// ---- Resources ----

inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_NETPANEL_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 129;
inline constexpr int IDM_ABOUTBOX = 0x0010;  // system-menu commands 16 to 31 open the about box

inline constexpr int IDC_FIND = 1000;            // "查找设备"
inline constexpr int IDC_SAVE = 1001;            // "保存网络参数设置"
inline constexpr int IDC_NEW_ADDRESS = 1003;     // entry fields
inline constexpr int IDC_NEW_MASK = 1004;
inline constexpr int IDC_NEW_GATEWAY = 1005;
inline constexpr int IDC_LABEL_ADDRESS = 1007;   // their labels
inline constexpr int IDC_LABEL_MASK = 1008;
inline constexpr int IDC_LABEL_GATEWAY = 1009;
inline constexpr int IDC_MESSAGE = 1010;         // message line
inline constexpr int IDC_CURRENT_ADDRESS = 1012; // current values
inline constexpr int IDC_CURRENT_MASK = 1013;
inline constexpr int IDC_CURRENT_GATEWAY = 1014;
inline constexpr int IDC_QUERY_LOCAL = 1015;     // hidden
inline constexpr int IDC_DRIVER_ADDRESS = 1016;  // the driver port address
inline constexpr int IDC_DRIVER_LABEL = 1017;

// Dialogs 100 and 102 and string 101.
platform::ui::Resources makeResources();

// ---- Transport ----

// A reply as read: up to 20 bytes, the rest zero.
using Reply = std::array<std::uint8_t, 20>;

enum class SendResult {
    Sent,
    NotSent,    // the command did not go out within two write calls (or attempts)
    NoChannel,  // USB: the write pipe could not be opened
};

// The link of one button press.
class Transport {
public:
    virtual ~Transport() = default;
    virtual bool connected() const = 0;
    virtual bool viaUsb() const = 0;
    // Sends `command` (the network link puts "NET." before it).
    virtual SendResult send(std::string_view command) = 0;
    // One read of up to 20 bytes; std::nullopt when nothing arrived.
    virtual std::optional<Reply> receive() = 0;
};

class TransportOpener {
public:
    virtual ~TransportOpener() = default;
    // Looks for the printer: USB first, then TCP. Never nullptr; the result may be
    // unconnected.
    virtual std::unique_ptr<Transport> open() = 0;
};

struct TransportConfig {
    std::string usbVendorId;     // four hexadecimal digits
    std::string usbProductId;
    std::string defaultAddress;  // used when the driver has no port address
    std::uint16_t port = 9100;
    int connectTimeoutMs = 5000;
    platform::devices::DeviceSources devices;
    platform::Clock* clock = nullptr;  // waits on USB reads; nullptr: the system clock
};

TransportConfig transportConfig(const Settings& settings);
std::unique_ptr<TransportOpener> makeTransportOpener(TransportConfig config);

// ---- The dialog ----

class CnetpanelDlg final : public platform::ui::DialogProcedure {
public:
    explicit CnetpanelDlg(TransportOpener& opener) : opener_(opener) {}
    bool onMessage(platform::ui::Dialog& dialog, const platform::ui::Message& message) override;

private:
    void findDevice(platform::ui::Dialog& dialog);
    void saveSettings(platform::ui::Dialog& dialog);

    TransportOpener& opener_;
};

// The program: dialog 102 shown modally until it closes; its result.
int runNetPanel(platform::ui::Host& host, TransportOpener& opener);

}  // namespace kvx::ipset
