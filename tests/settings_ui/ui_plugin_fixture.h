// The settings UI plug-in linked into the test process and served to the Unidrv UI host as
// a deliverable would be once loaded, a fresh machine root, and the headless sheet host.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "common/build_profile.h"
#include "common/oemdev_layout.h"
#include "platform/ui/headless.h"
#include "platform/unidrv/ui_host.h"
#include "settings_ui/settings_ui.h"
#include "settings_ui/ui_state.h"
#include "support/temp_machine_root.h"

namespace kvx::test {

inline platform::HRESULT usbUiGetClassObject(const platform::CLSID& clsid, const platform::IID& iid, void** object) {
    return settings_ui::DllGetClassObject(usbProfile(), clsid, iid, object);
}
inline platform::HRESULT netUiGetClassObject(const platform::CLSID& clsid, const platform::IID& iid, void** object) {
    return settings_ui::DllGetClassObject(networkProfile(), clsid, iid, object);
}
// Both builds use the same unload check.
inline platform::HRESULT uiCanUnloadNow() { return settings_ui::DllCanUnloadNow(); }

// Picks the build's class-object entry point and pairs it with the shared unload check.
inline platform::InProcServer uiServer(Build build) {
    return platform::InProcServer::fromEntryPoints(build == Build::Usb ? &usbUiGetClassObject : &netUiGetClassObject,
                                                   &uiCanUnloadNow);
}

// Loads the build's GPD file from KVX_GPD_DIR. If loading fails, the error is reported as a test
// failure and nullptr is returned; that nullptr then goes into the host options.
inline std::shared_ptr<const platform::unidrv::PrinterDescription> shippedDescription(const BuildProfile& profile) {
    std::string error;
    auto description = platform::unidrv::PrinterDescription::load(
        std::filesystem::path(KVX_GPD_DIR) / std::string(profile.driverGpdFile), &error);
    EXPECT_TRUE(description.has_value()) << error;
    if (!description) return nullptr;
    return std::make_shared<const platform::unidrv::PrinterDescription>(std::move(*description));
}

class UiPluginTest : public ::testing::Test {
protected:
    // Process-wide plug-in state is cleared before every test, so values read once per process in
    // one test are not seen by the next.
    void SetUp() override { settings_ui::resetProcessState(); }

    std::unique_ptr<platform::unidrv::UnidrvUiHost> makeHost(Build build = Build::Usb) {
        const BuildProfile& profile = profileFor(build);
        platform::unidrv::UiHostOptions options;
        options.clsid = settings_ui::CLSID_OEMUI;
        // Each byte of the product name becomes one UTF-16 unit.
        options.printerName = std::u16string(profile.productName.begin(), profile.productName.end());
        options.description = shippedDescription(profile);
        std::string error;
        // On failure the host is null and error says why. The null host is still returned, so
        // callers must check it.
        auto host = platform::unidrv::UnidrvUiHost::create(uiServer(build), options, &error);
        EXPECT_TRUE(host) << error;
        return host;
    }

    // The devmode bytes are a DEVMODEW followed directly by the OEMDEV record. A buffer too short
    // for both fails the test and yields a zeroed record.
    static OEMDEV recordOf(const std::vector<std::uint8_t>& devmode) {
        OEMDEV record{};
        EXPECT_GE(devmode.size(), sizeof(platform::DEVMODEW) + sizeof(OEMDEV));
        if (devmode.size() >= sizeof(platform::DEVMODEW) + sizeof(OEMDEV)) {
            std::memcpy(&record, devmode.data() + sizeof(platform::DEVMODEW), sizeof record);
        }
        return record;
    }
    // No size check here, unlike recordOf: the buffer must hold at least one DEVMODEW.
    static platform::DEVMODEW publicOf(const std::vector<std::uint8_t>& devmode) {
        platform::DEVMODEW dm{};
        std::memcpy(&dm, devmode.data(), sizeof dm);
        return dm;
    }

    // Each test gets a fresh machine root and a headless UI with empty resources. ui is declared
    // after noResources because it is built from it, and members are initialised in declaration
    // order.
    TempMachineRoot root;
    platform::ui::Resources noResources;
    platform::ui::HeadlessUi ui{noResources};
};

}  // namespace kvx::test
