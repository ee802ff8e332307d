// A printer simulator attached as a USB printer to a fresh machine root, on a clock that
// only moves when the code under test waits.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "monitor/vorn_usb.h"
#include "printer_sim/printer_sim.h"
#include "printer_sim/stepped_clock.h"
#include "support/temp_machine_root.h"

namespace kvx::monitor::testing {

inline constexpr const char* kVendor = "4b56";
inline constexpr const char* kProduct = "0520";
inline constexpr const char* kFullId = "USB\\VID_4B56&PID_0520&REV_0001&MI_00";

// Only simulated devices: the host's own printers must not take part in a test.
inline platform::devices::DeviceSources simulatedOnly() {
    platform::devices::DeviceSources sources;
    sources.real = false;
    return sources;
}

class SimulatedUsbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.attachUsb("duorexa", {kFullId}));
        clock.attach(sim);
    }

    test::TempMachineRoot root;
    printer_sim::PrinterSim sim;
    printer_sim::SteppedClock clock;
    CVornUsb link{kVendor, kProduct, clock, simulatedOnly()};
};

}  // namespace kvx::monitor::testing
