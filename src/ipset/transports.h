// The two links behind Transport, used by the opener.
#pragma once

#include <memory>
#include <string>

#include "ipset/ipset.h"

namespace kvx::ipset {

// "usb\vid_xxxx&pid_yyyy&rev_0001&mi_00" in lower case.
std::string expectedHardwareId(const TransportConfig& config);

// The printer on USB: the first present device whose first hardware id is exactly the
// expected one, its first interface opened and closed again. nullptr when not found.
std::unique_ptr<Transport> openUsb(const TransportConfig& config);

// The printer on TCP at the driver's port address or the default address; writes the
// connection flag. Always a transport, unconnected when nobody answered.
std::unique_ptr<Transport> openTcp(const TransportConfig& config);

}  // namespace kvx::ipset
