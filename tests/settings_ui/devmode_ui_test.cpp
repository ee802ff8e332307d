// Device modes through the host and the plug-in: defaults, the conversion of another driver
// version's device mode, and the replacement of one that is not ours.
#include <gtest/gtest.h>

#include <cstring>

#include "ui_plugin_fixture.h"

namespace kvx::test {
namespace {

using namespace platform;

class UiDevMode : public UiPluginTest {};

TEST_F(UiDevMode, DefaultsCarryTheUiCopysBrightnessAndClearCollate) {
    auto host = makeHost();
    const auto devmode = host->defaultDevMode();
    ASSERT_EQ(devmode.size(), sizeof(DEVMODEW) + sizeof(OEMDEV));
    const OEMDEV record = recordOf(devmode);
    EXPECT_EQ(record.dwSize, sizeof(OEMDEV));
    EXPECT_EQ(record.dwSignature, 0x4D534654u);
    EXPECT_EQ(record.Brightness, 1);
    EXPECT_EQ(record.ZoomRatio, 100);
    EXPECT_EQ(publicOf(devmode).dmCollate, 0);
    EXPECT_EQ(publicOf(devmode).dmDriverExtra, sizeof(OEMDEV));
}

TEST_F(UiDevMode, AnotherDriverVersionIsConvertedKeepingItsSettings) {
    auto host = makeHost();
    auto old = host->defaultDevMode();
    DEVMODEW dm = publicOf(old);
    dm.dmDriverVersion = 0x0500;
    dm.dmPaperSize = 11;  // A5, with a stale paper size
    dm.dmPaperWidth = 1;
    dm.dmPaperLength = 1;
    std::memcpy(old.data(), &dm, sizeof dm);
    OEMDEV record = recordOf(old);
    record.Brightness = 2;
    record.Rotate180 = 1;
    record.ZoomRatio = 150;
    std::memcpy(old.data() + sizeof(DEVMODEW), &record, sizeof record);

    const auto converted = host->validateDevMode(old);
    const OEMDEV out = recordOf(converted);
    EXPECT_EQ(out.Brightness, 2);
    EXPECT_EQ(out.Rotate180, 1);
    EXPECT_EQ(out.ZoomRatio, 150);
    const DEVMODEW outDm = publicOf(converted);
    EXPECT_EQ(outDm.dmDriverVersion, unidrv::kUnidrvDriverVersion);
    EXPECT_EQ(outDm.dmPaperSize, 11);
    EXPECT_EQ(outDm.dmPaperWidth, 1480);  // corrected from the paper table
    EXPECT_EQ(outDm.dmPaperLength, 2100);
}

TEST_F(UiDevMode, AShortPrivateBlockOfAnOlderVersionKeepsWhatItHolds) {
    auto host = makeHost();
    auto full = host->defaultDevMode();
    OEMDEV record = recordOf(full);
    record.Brightness = 0;
    record.dwSize = 100;  // an older, shorter record: Brightness (offset 64) is inside
    DEVMODEW dm = publicOf(full);
    dm.dmDriverVersion = 0x0400;
    std::vector<std::byte> shortBlock(100);
    std::memcpy(shortBlock.data(), &record, 100);
    const auto old = unidrv::joinDevMode(dm, shortBlock);
    const OEMDEV out = recordOf(host->validateDevMode(old));
    EXPECT_EQ(out.dwSize, sizeof(OEMDEV));
    EXPECT_EQ(out.Brightness, 0);
    EXPECT_EQ(std::u16string(out.ContrastValue), u"1.0");  // beyond the old record: default
}

TEST_F(UiDevMode, WhatIsNotOursIsReplacedByDefaults) {
    auto host = makeHost();
    const auto defaults = host->defaultDevMode();
    // Not a device mode at all.
    std::vector<std::uint8_t> garbage(100, 0x5A);
    EXPECT_EQ(host->validateDevMode(garbage), defaults);
    // A device mode whose size field lies.
    auto lying = defaults;
    DEVMODEW dm = publicOf(lying);
    dm.dmSize = 7;
    std::memcpy(lying.data(), &dm, sizeof dm);
    EXPECT_EQ(host->validateDevMode(lying), defaults);
    // Claims more private bytes than it has.
    auto truncated = defaults;
    truncated.resize(sizeof(DEVMODEW) + 10);
    EXPECT_EQ(host->validateDevMode(truncated), defaults);
    // A private block of a foreign signature: our defaults, the public settings kept.
    auto foreign = defaults;
    OEMDEV record = recordOf(foreign);
    record.dwSignature = 0x12345678;
    record.Brightness = 2;
    std::memcpy(foreign.data() + sizeof(DEVMODEW), &record, sizeof record);
    dm = publicOf(foreign);
    dm.dmOrientation = DMORIENT_LANDSCAPE;
    dm.dmCopies = 5000;  // out of range: default
    std::memcpy(foreign.data(), &dm, sizeof dm);
    const auto fixed = host->validateDevMode(foreign);
    EXPECT_EQ(recordOf(fixed).dwSignature, kOemSignature);
    EXPECT_EQ(recordOf(fixed).Brightness, 1);
    EXPECT_EQ(publicOf(fixed).dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(publicOf(fixed).dmCopies, 1);
}

}  // namespace
}  // namespace kvx::test
