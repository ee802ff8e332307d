/*
 * Opener keeps one TransportConfig and builds a new Transport on every open call. It tries USB
 * first and falls back to TCP only when openUsb returns nullptr. transportConfig fills only the
 * USB ids and default address from Settings, leaving port, timeout, devices and clock at their
 * defaults.
 */
#include "ipset/transports.h"

namespace kvx::ipset {

namespace {

class Opener final : public TransportOpener {
public:
    explicit Opener(TransportConfig config) : config_(std::move(config)) {}

    std::unique_ptr<Transport> open() override {
        // A printer on the cable is always preferred to the network.
        if (auto usb = openUsb(config_)) return usb;
        return openTcp(config_);
    }

private:
    TransportConfig config_;
};

}  // namespace

TransportConfig transportConfig(const Settings& settings) {
    TransportConfig config;
    config.usbVendorId = settings.usbVendorId;
    config.usbProductId = settings.usbProductId;
    config.defaultAddress = settings.defaultPrinterAddress;
    return config;
}

std::unique_ptr<TransportOpener> makeTransportOpener(TransportConfig config) {
    return std::make_unique<Opener>(std::move(config));
}

}  // namespace kvx::ipset
