// Values a printer maker sets per installation and that are never built into code: the
// printer's USB ids, the network printer's default address, the supplies web address and
// the two initial passwords.
//
// They live in one INI file, "C:\ProgramData\VARQ\kvx520.ini" in the machine root; the
// shipped copy with every default and its meaning is data/settings/kvx520.ini. A missing
// file, a missing key or a value that does not have the required form gives the default:
//
//   [Printer]   UsbVendorId        "4b56"            four hexadecimal digits (placeholder)
//               UsbProductId       "0520"            four hexadecimal digits (placeholder)
//               DefaultAddress     "192.168.1.100"   dotted IPv4 address
//   [Supplies]  WebAddress         "https://www.example.com/duorexa/supplies"  (may be empty)
//   [Passwords] InitialAdministrator  "0000"         four decimal digits
//               InitialDatabase       "30497712"     no "]" or ";" (it goes into a database
//                                                    statement and a connection string)
//
// The hexadecimal ids are kept in lower case; the callers spell them in the case they need.
#pragma once

#include <string>
#include <string_view>

#include "common/build_profile.h"
#include "platform/net/ipv4_address.h"

namespace kvx {

struct Settings {
    std::string usbVendorId;
    std::string usbProductId;
    std::string defaultPrinterAddress;
    std::string suppliesWebAddress;
    std::string initialAdministratorPassword;
    std::string initialDatabasePassword;
};

// The Windows path of the machine's settings file.
std::string settingsFilePath();

// The documented defaults.
Settings defaultSettings();

// The machine's settings (settingsFilePath()).
Settings loadSettings();
// The settings of the INI file `file` (a Windows path).
Settings loadSettingsFrom(std::string_view file);

// The port a build writes when the printer's port cannot be read: its fixed port, or for the
// network build the default printer address.
std::string defaultPortName(const BuildProfile& profile, const Settings& settings);

// Forms the settings must have (exposed for the callers that accept such values elsewhere).
bool isUsbId(std::string_view text);
using platform::net::isIpv4Address;
bool isInitialAdministratorPassword(std::string_view text);
bool isDatabasePassword(std::string_view text);

}  // namespace kvx
