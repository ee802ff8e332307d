// CIPAddressDlg: asks for the network printer's IPv4 address. OK takes the address only
// when all four fields are filled; Cancel (and Escape, and closing the window) answer
// IDCANCEL, after which the installer ends.
#pragma once

#include <array>
#include <cstdint>

#include "platform/ui/dialog.h"

namespace kvx::installer::wizard {

class IpAddressDlg final : public platform::ui::DialogProcedure {
public:
    // The four bytes go into `address` when the person confirms a complete address.
    explicit IpAddressDlg(std::array<std::uint8_t, 4>& address) : address_(address) {}
    bool onMessage(platform::ui::Dialog& dialog, const platform::ui::Message& message) override;

private:
    std::array<std::uint8_t, 4>& address_;
};

}  // namespace kvx::installer::wizard
