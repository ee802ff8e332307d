// Defaults, conversion and the DevMode operation of the private settings block.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/oemdev.h"
#include "common/paper_table.h"
#include "common/shared_state.h"
#include "platform/base/codepage.h"
#include "platform/base/last_error.h"
#include "platform/fs/paths.h"
#include "platform/profile/profile.h"
#include "platform/spooler/forms.h"
#include "support/temp_machine_root.h"

namespace kvx {
namespace {

using namespace platform;

// The prefix printed before every trace line. The trace tests below expect it verbatim, including
// its two spaces.
constexpr Tracer kTracer("OEMUNI:  ");

// Builds a string up to the first zero unit, so the array being read must hold a terminator within
// its bounds.
std::u16string text(const char16_t* area) { return std::u16string(area); }

// A public DEVMODE with paper code 9 at 2100 by 2970 tenths of a millimetre and 600 dpi. dmCollate
// is 1 so tests can see the default mode clear it.
DEVMODEW a4Portrait() {
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmOrientation = 1;
    dm.dmPaperSize = 9;
    dm.dmPaperWidth = 2100;
    dm.dmPaperLength = 2970;
    dm.dmPrintQuality = 600;
    dm.dmYResolution = 600;
    dm.dmCollate = 1;
    return dm;
}

class OemDevTest : public ::testing::Test {
protected:
    // root_ is declared before printer_, so the temporary machine root exists before the printer
    // is opened in it, and the printer is destroyed before the root.
    OemDevTest() : printer_(spooler::Printer::open(u"Duorexa")) {}

    // Bundles the build profile, the owner and the tracer that OemDevMode takes. The owner chooses
    // between the render and settings UI defaults.
    OemDevContext context(const BuildProfile& profile = usbProfile(),
                          OemDevOwner owner = OemDevOwner::RenderPlugin) const {
        return OemDevContext{profile, owner, kTracer};
    }

    // Mode 2 into a buffer full of 0xCD, as fresh memory would be.
    OEMDEV defaults(const BuildProfile& profile = usbProfile(), OemDevOwner owner = OemDevOwner::RenderPlugin) {
        // Filling the output with 0xCD shows which bytes the default mode leaves unwritten. The
        // same DEVMODE serves as both public input and output.
        OEMDEV out;
        std::memset(&out, 0xCD, sizeof out);
        DEVMODEW dm = a4Portrait();
        OEMDMPARAM param{};
        param.hPrinter = printer_->handle();
        param.pPublicDMIn = &dm;
        param.pPublicDMOut = &dm;
        param.pOEMDMOut = &out;
        EXPECT_EQ(OemDevMode(OEMDM_DEFAULT, &param, context(profile, owner)), S_OK);
        return out;
    }

    // Form sizes are in thousandths of a millimetre. For k = 1 that is 101000 by 201000, which
    // appears in the private block as 1010 by 2010.
    void addUserForms(int count) {
        for (int k = 0; k < count; ++k) {
            spooler::FormInfo1 form;
            form.name = u"Form " + utf8ToUtf16(std::to_string(k));
            form.size = {100000 + 1000 * k, 200000 + 1000 * k};
            form.imageableArea = {0, 0, form.size.cx, form.size.cy};
            ASSERT_TRUE(spooler::addForm(printer_->handle(), form));
        }
    }

    // Lists every byte offset at which the two blocks differ, so tests can pin a difference to
    // exact fields by their layout offsets.
    static std::vector<std::size_t> differingOffsets(const OEMDEV& a, const OEMDEV& b) {
        std::vector<std::size_t> offsets;
        const auto* x = reinterpret_cast<const std::uint8_t*>(&a);
        const auto* y = reinterpret_cast<const std::uint8_t*>(&b);
        for (std::size_t i = 0; i < sizeof(OEMDEV); ++i) {
            if (x[i] != y[i]) offsets.push_back(i);
        }
        return offsets;
    }

    // The temporary machine root holds the forms, message files and printer state that the tests
    // create. It is rebuilt for each test by the fixture.
    test::TempMachineRoot root_;
    std::unique_ptr<spooler::Printer> printer_;
};

TEST_F(OemDevTest, DefaultsOfTheRenderCopy) {
    // Checks the full default block of the render copy built for the USB profile, with no user
    // forms and no message file present.
    const OEMDEV d = defaults();
    EXPECT_EQ(d.dwSize, 2408u);
    EXPECT_EQ(d.dwSignature, 0x4D534654u);
    EXPECT_EQ(d.dwVersion, 1u);
    const std::pair<std::int16_t, std::int16_t> words[] = {
        {d.Orientation, 1},   {d.PrintQuality, 600}, {d.xResolution, 0},    {d.YResolution, 600},
        {d.ColorMode, 0},     {d.PaperSize, 9},      {d.Tray, 7},           {d.Copies, 1},
        {d.Collate, 0},       {d.PaperType, 357},    {d.ColorEnable, 1},    {d.ColorOption, 2},
        {d.Brightness, 2},    {d.PageOrder, 0},      {d.TonerSave, 0},      {d.PrintLayout, 0},
        {d.NupPages, 0},      {d.NupOrder, 0},       {d.NupFrame, 0},       {d.ZoomOptions, 0},
        {d.ZoomPaperSize, 9}, {d.ZoomTo, 0},         {d.ZoomRatio, 100},    {d.ZoomLocation, 0},
        {d.Rotate180, 0},     {d.ChangeStyle, 0},    {d.Poster, 0},         {d.DSided, 0},
        {d.ds_edge, 0},       {d.TopMargin, 5},      {d.LeftMargin, 5},     {d.UserWidth, 2100},
        {d.UserLength, 2970}, {d.UserSizeFlag, 1},   {d.UserSizeSpare, 0},  {d.ContrastOn, 0},
        {d.ManuDblPrtFlag, 0}, {d.UserFormIndex, 0}, {d.UserFormCount, 0},
    };
    // Each word is compared with its expected value. The index in the failure message counts
    // entries in the list above, not byte offsets.
    for (std::size_t i = 0; i < std::size(words); ++i) EXPECT_EQ(words[i].first, words[i].second) << "word " << i;
    // Seven 16-bit values. The last two restate the first two in hundredths of an inch: 980 tenths
    // of a millimetre is 3.86 in, giving 386, and 1480 gives 583. Likewise 2100 gives 827 and 2970
    // gives 1169 for the current size.
    const UserPaperSize minimum{980, 1480, 0, 980, 1480, 386, 583};
    const UserPaperSize current{2100, 2970, 0, 2100, 2970, 827, 1169};
    EXPECT_EQ(std::memcmp(&d.MinUserSize, &minimum, sizeof minimum), 0);
    EXPECT_EQ(std::memcmp(&d.CurUserSize, &current, sizeof current), 0);
    EXPECT_EQ(text(d.ContrastValue), u"1.0");
    EXPECT_EQ(text(d.UserSizeName), u"User Defined Size");
    // Slot 5 of UserForms holds the user-defined size, with the current size and the default name,
    // even when no forms exist.
    EXPECT_EQ(d.UserForms[5].index, 5);
    EXPECT_EQ(d.UserForms[5].width, 2100);
    EXPECT_EQ(d.UserForms[5].length, 2970);
    EXPECT_EQ(text(d.UserForms[5].name), u"User Defined Size");

    const OverlaySettings& w = d.WaterMark;
    EXPECT_EQ(w.printing, 0);
    EXPECT_EQ(w.type, 0);
    EXPECT_EQ(w.firstonly, 0);
    EXPECT_EQ(w.intensity, 50);
    EXPECT_EQ(w.xoffset, 0);
    EXPECT_EQ(w.yoffset, 0);
    EXPECT_EQ(w.unit, 0);
    EXPECT_EQ(text(w.text), u"Confidential");
    EXPECT_EQ(text(w.fontname), u"Arial");
    EXPECT_EQ(w.fontsize, 72);
    EXPECT_EQ(w.fontcolor, 0x808080u);
    EXPECT_EQ(w.angle, 55);
    // The four font flags are summed, so all of them must be zero for the total to be zero.
    EXPECT_EQ(w.underline + w.bold + w.italic + w.strikeout, 0);
    EXPECT_EQ(text(w.file), u"");
    EXPECT_EQ(w.format, 0);
    EXPECT_EQ(w.imagesize, 0);
    // The render copy leaves `placement` and `outline` as it finds them.
    EXPECT_EQ(w.placement, 0xCD);
    EXPECT_EQ(w.outline, 0xCD);
    // The letterhead colour defaults to black while the watermark uses 0x808080. These match the
    // Black and Gray entries of kOverlayColors.
    EXPECT_EQ(d.LetterHead.fontcolor, 0x000000u);
}

// Both copies start from the same 0xCD fill. Brightness 2 against 1 differs only in its low byte,
// at 64. The settings UI writes 0 to both placement bytes (657 and 1533), which the render copy
// leaves as 0xCD. Outline stays 0xCD in both, so its byte is not listed.
TEST_F(OemDevTest, RenderAndSettingsUiCopiesDifferOnlyInBrightnessAndPlacement) {
    const OEMDEV render = defaults(usbProfile(), OemDevOwner::RenderPlugin);
    const OEMDEV ui = defaults(usbProfile(), OemDevOwner::SettingsUi);
    EXPECT_EQ(render.Brightness, 2);
    EXPECT_EQ(ui.Brightness, 1);
    EXPECT_EQ(ui.WaterMark.placement, 0);
    EXPECT_EQ(ui.WaterMark.outline, 0xCD);
    const std::vector<std::size_t> expected = {64, 657, 1533};  // Brightness low byte, both placements
    EXPECT_EQ(differingOffsets(render, ui), expected);
}

// Every differing offset must fall in 672..913, the letterhead text area that starts at 672 and
// ends where fontname begins at 914. That area is where each build puts its own product name.
TEST_F(OemDevTest, UsbAndNetworkDefaultsDifferOnlyInTheLetterheadText) {
    const OEMDEV usb = defaults(usbProfile());
    const OEMDEV net = defaults(networkProfile());
    EXPECT_EQ(text(usb.LetterHead.text), utf8ToUtf16(usbProfile().productName));
    EXPECT_EQ(text(net.LetterHead.text), utf8ToUtf16(networkProfile().productName));
    const auto offsets = differingOffsets(usb, net);
    ASSERT_FALSE(offsets.empty());
    for (auto offset : offsets) {
        EXPECT_GE(offset, 672u);
        EXPECT_LT(offset, 914u);
    }
}

TEST_F(OemDevTest, UserSizeNameComesFromEachBuildsOwnMessageFile) {
    // The name is written only into the USB build's message file for the x64 environment, under
    // section SETDRV and key PAPER_USERDEFINED.
    const std::string usbFile = state::messageResourcePath(usbProfile(), kEnvironmentX64);
    ASSERT_TRUE(profile::writeTextW(usbFile, u"SETDRV", u"PAPER_USERDEFINED", u"自定义纸张"));
    const OEMDEV usb = defaults(usbProfile());
    const OEMDEV net = defaults(networkProfile());
    // The name from the file reaches both UserSizeName and the name of slot 5. The network build,
    // whose message file is absent, keeps the built-in name.
    EXPECT_EQ(text(usb.UserSizeName), u"自定义纸张");
    EXPECT_EQ(text(usb.UserForms[5].name), u"自定义纸张");
    EXPECT_EQ(text(net.UserSizeName), u"User Defined Size");
    // The settings UI reads the 32-bit environment's copy, which is absent here.
    EXPECT_EQ(text(defaults(usbProfile(), OemDevOwner::SettingsUi).UserSizeName), u"User Defined Size");
}

TEST_F(OemDevTest, LongUserSizeNameIsCutToItsArea) {
    const std::string usbFile = state::messageResourcePath(usbProfile(), kEnvironmentX64);
    // 36 characters go in, and only the first 30 are kept, so the 31-unit area still ends in a
    // terminator.
    ASSERT_TRUE(profile::writeTextW(usbFile, u"SETDRV", u"PAPER_USERDEFINED", u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));
    const OEMDEV d = defaults();
    EXPECT_EQ(text(d.UserSizeName), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
    EXPECT_EQ(d.UserSizeName[30], u'\0');
}

// The size mode answers 2408 whatever the input block is: null, a foreign 40-byte block, or a
// block of our signature claiming 9000 bytes. It also ignores the 17 already held in cbBufSize.
TEST_F(OemDevTest, SizeModeAlwaysReports2408) {
    OEMDEV foreign{};
    foreign.dwSize = 40;
    foreign.dwSignature = 0x12345678;
    OEMDEV big{};
    big.dwSize = 9000;
    big.dwSignature = kOemSignature;
    for (void* in : {static_cast<void*>(nullptr), static_cast<void*>(&foreign), static_cast<void*>(&big)}) {
        OEMDMPARAM param{};
        param.pOEMDMIn = in;
        param.cbBufSize = 17;
        EXPECT_EQ(OemDevMode(OEMDM_SIZE, &param, context()), S_OK);
        EXPECT_EQ(param.cbBufSize, 2408u);
    }
}

// First the same DEVMODE is given as input and output; then separate input and output DEVMODEs,
// each starting with collate 1. After the default mode, all of them hold a collate of 0.
TEST_F(OemDevTest, DefaultModeClearsCollateInOnePublicModeGivenTwice) {
    OEMDEV out{};
    DEVMODEW dm = a4Portrait();
    dm.dmCollate = 1;
    OEMDMPARAM param{};
    param.hPrinter = printer_->handle();
    param.pPublicDMIn = &dm;
    param.pPublicDMOut = &dm;
    param.pOEMDMOut = &out;
    ASSERT_EQ(OemDevMode(OEMDM_DEFAULT, &param, context()), S_OK);
    EXPECT_EQ(dm.dmCollate, 0);

    DEVMODEW in = a4Portrait();
    DEVMODEW outDm = a4Portrait();
    param.pPublicDMIn = &in;
    param.pPublicDMOut = &outDm;
    ASSERT_EQ(OemDevMode(OEMDM_DEFAULT, &param, context()), S_OK);
    EXPECT_EQ(in.dmCollate, 0);
    EXPECT_EQ(outDm.dmCollate, 0);
}

// The two added forms must appear in the fresh defaults before they can be compared with the
// conversion result.
TEST_F(OemDevTest, ForeignSignatureConvertsToExactlyTheDefaultsWithEnumeratedForms) {
    addUserForms(2);
    const OEMDEV fresh = defaults();
    EXPECT_EQ(fresh.UserFormCount, 2);

    // The output starts with changed fields and cleared forms, and the input is filled with 0x77
    // under a foreign signature. Conversion must overwrite all of this and yield exactly the fresh
    // defaults, including the enumerated forms.
    OEMDEV out = fresh;
    out.Copies = 5;
    out.ZoomRatio = 150;
    out.WaterMark.printing = 1;
    out.UserFormCount = 0;
    std::memset(out.UserForms, 0, sizeof out.UserForms);
    OEMDEV foreign;
    std::memset(&foreign, 0x77, sizeof foreign);
    foreign.dwSize = sizeof foreign;
    foreign.dwSignature = 0x12345678;

    DEVMODEW dm = a4Portrait();
    OEMDMPARAM param{};
    param.hPrinter = printer_->handle();
    param.pPublicDMOut = &dm;
    param.pOEMDMIn = &foreign;
    param.pOEMDMOut = &out;
    ASSERT_EQ(OemDevMode(OEMDM_CONVERT, &param, context()), S_OK);
    EXPECT_TRUE(differingOffsets(out, fresh).empty());
    EXPECT_EQ(text(out.UserForms[0].name), u"Form 0");
    // The second form was added as 101000 thousandths of a millimetre wide, which becomes 1010
    // here.
    EXPECT_EQ(out.UserForms[1].width, 1010);
}

TEST_F(OemDevTest, SixOrMoreUserFormsFillFiveEntriesAndEighteenPaperSlots) {
    // The defaults are taken before the forms are added, so the letterhead can be compared with a
    // block built without forms.
    const OEMDEV before = defaults();
    addUserForms(20);
    const OEMDEV d = defaults();
    // Twenty forms are added but the count stops at 18. Only the first five fill UserForms
    // entries, because slot 5 keeps the user-defined size.
    EXPECT_EQ(d.UserFormCount, 18);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(d.UserForms[k].index, k);
        EXPECT_EQ(d.UserForms[k].reserved, 0);
        // Form k was added as 100000 + 1000k thousandths of a millimetre. Dividing by 100 gives
        // 1000 + 10k, so k = 4 gives 1040.
        EXPECT_EQ(d.UserForms[k].width, 1000 + 10 * k);   // thousandths of a mm / 100
        EXPECT_EQ(d.UserForms[k].length, 2000 + 10 * k);
        EXPECT_EQ(text(d.UserForms[k].name), u"Form " + utf8ToUtf16(std::to_string(k)));
    }
    EXPECT_EQ(d.UserForms[5].index, 5);
    EXPECT_EQ(text(d.UserForms[5].name), u"User Defined Size");
    EXPECT_EQ(std::memcmp(&d.LetterHead, &before.LetterHead, sizeof d.LetterHead), 0);
    for (int k = 0; k < 18; ++k) {
        // Filling the forms also fills 18 paper table rows from kFirstUserFormIndex, with the same
        // sizes and with form codes from 376 upward. Row k = 17 has code 393.
        const PaperRow row = paperRow(kFirstUserFormIndex + k);
        EXPECT_EQ(row.width, 1000 + 10 * k);
        EXPECT_EQ(row.length, 2000 + 10 * k);
        EXPECT_EQ(row.formCode, 376 + k);
    }
}

TEST_F(OemDevTest, LongFormNameIsCutToThirtyCharacters) {
    spooler::FormInfo1 form;
    form.name = u"A form name that is much longer than thirty characters";
    form.size = {150000, 250000};
    ASSERT_TRUE(spooler::addForm(printer_->handle(), form));
    const OEMDEV d = defaults();
    // Only the first 30 characters of the spooler form name are kept in the 31-unit name area.
    EXPECT_EQ(text(d.UserForms[0].name), form.name.substr(0, 30));
}

// A block of our signature but only 100 bytes long, in a buffer of exactly that size: the
// fields it holds are taken, the ones past its end get defaults, and nothing past it is read
// (the address sanitizer would stop the test).
TEST_F(OemDevTest, ShortInputBlockIsNeverReadPastItsSize) {
    // The input is the first 100 bytes of a default block, in a heap buffer of exactly 100 bytes,
    // with its dwSize rewritten to 100.
    const OEMDEV fresh = defaults();
    // The same short input must give the same result in the default, convert and merge modes.
    for (DWORD mode : {OEMDM_DEFAULT, OEMDM_CONVERT, OEMDM_MERGE}) {
        SCOPED_TRACE(mode);
        constexpr std::size_t kShort = 100;
        auto in = std::make_unique<std::uint8_t[]>(kShort);
        std::memcpy(in.get(), &fresh, kShort);
        // Writes a 16-bit value at a raw offset of the short buffer. All four offsets used, 40,
        // 54, 84 and 98, lie inside its 100 bytes.
        auto put16 = [&](std::size_t offset, std::int16_t value) { std::memcpy(in.get() + offset, &value, 2); };
        const std::uint32_t size = kShort;
        std::memcpy(in.get(), &size, 4);
        put16(40, 2);    // Orientation
        put16(54, 3);    // Copies
        put16(84, 150);  // ZoomRatio
        put16(98, -3);   // TopMargin

        OEMDEV out;
        std::memset(&out, 0xCD, sizeof out);
        // The default mode gets an output full of 0xCD, while the other modes start from the
        // defaults. In all three, UserWidth is set to 1234 so that leftover output content can be
        // seen.
        if (mode != OEMDM_DEFAULT) out = fresh;
        out.UserWidth = 1234;
        DEVMODEW dm = a4Portrait();
        OEMDMPARAM param{};
        param.hPrinter = printer_->handle();
        param.pPublicDMOut = &dm;
        param.pOEMDMIn = in.get();
        param.pOEMDMOut = &out;
        ASSERT_EQ(OemDevMode(mode, &param, context()), S_OK);
        EXPECT_EQ(out.Orientation, 2);
        EXPECT_EQ(out.Copies, 3);
        EXPECT_EQ(out.ZoomRatio, 150);
        EXPECT_EQ(out.TopMargin, -3);
        // LeftMargin lies at 100..101, just past the short block, so it takes the default of 5
        // rather than any byte from beyond the buffer.
        EXPECT_EQ(out.LeftMargin, 5);     // at 100..101: past the block's end
        EXPECT_EQ(out.UserWidth, 2100);   // default, not what the output held
        EXPECT_EQ(text(out.WaterMark.text), u"Confidential");
        // The output header always states the full 2408 bytes, even though the input claimed only
        // 100.
        EXPECT_EQ(out.dwSize, 2408u);
    }
}

TEST_F(OemDevTest, BlockOfOurSignatureConvertsToItselfIncludingUncopiedFields) {
    // Fields changed here, including ulHorzRes, Reserved20 and both overlays' extra bytes, must
    // all reach the output unchanged, even though the output started from plain defaults.
    OEMDEV in = defaults();
    in.ulHorzRes = 4760;
    in.Reserved20 = 7;
    in.Copies = 9;
    in.WaterMark.outline = 1;
    in.WaterMark.placement = 2;
    in.LetterHead.intensity = 33;
    std::memcpy(in.WaterMark.text, u"Secret", 14);
    OEMDEV out = defaults();
    DEVMODEW dm = a4Portrait();
    OEMDMPARAM param{};
    param.hPrinter = printer_->handle();
    param.pPublicDMOut = &dm;
    param.pOEMDMIn = &in;
    param.pOEMDMOut = &out;
    ASSERT_EQ(OemDevMode(OEMDM_CONVERT, &param, context()), S_OK);
    EXPECT_TRUE(differingOffsets(in, out).empty());
}

TEST_F(OemDevTest, MergeWritesTheHeaderOnceMore) {
    // The input carries version 7 and no public DEVMODE is passed. The conversion is run first,
    // then its result is changed, to show that merge writes the header too.
    OEMDEV in = defaults();
    in.dwVersion = 7;
    OEMDEV out = defaults();
    OEMDMPARAM param{};
    param.hPrinter = printer_->handle();
    param.pOEMDMIn = &in;
    param.pOEMDMOut = &out;
    ASSERT_EQ(OemDevMode(OEMDM_CONVERT, &param, context()), S_OK);
    EXPECT_EQ(out.dwVersion, 1u);  // the conversion sets the header before the field copy
    out.dwVersion = 9;
    // The same parameters are reused with the merge mode, which puts the version back to 1 over
    // the 9 written into the output.
    ASSERT_EQ(OemDevMode(OEMDM_MERGE, &param, context()), S_OK);
    EXPECT_EQ(out.dwVersion, 1u);
}

TEST_F(OemDevTest, UnknownModeOrMissingParameterFailsWithInvalidParameter) {
    OEMDEV out{};
    OEMDMPARAM param{};
    param.pOEMDMOut = &out;
    // Three failing calls: unknown mode 5, mode 0, and the size mode with no parameter block. Each
    // must return E_FAIL, set ERROR_INVALID_PARAMETER and trace both the error and the arguments.
    for (auto [mode, block] : {std::pair<DWORD, OEMDMPARAM*>{5, &param}, {0, &param}, {OEMDM_SIZE, nullptr}}) {
        TraceCapture traces;
        setLastError(0);
        EXPECT_EQ(OemDevMode(mode, block, context()), E_FAIL);
        EXPECT_EQ(lastError(), ERROR_INVALID_PARAMETER);
        EXPECT_TRUE(traces.contains("ERROR OEMUNI:  DevMode() ERROR_INVALID_PARAMETER.\r\n"));
        // The argument trace prints the mode in decimal after a tab, followed by the parameter
        // pointer, whose value the test does not check.
        EXPECT_TRUE(traces.contains("OEMUNI:  \tdwMode = " + std::to_string(mode) + ", pOemDMParam = "));
    }
}

TEST_F(OemDevTest, ValidationOnlyWritesTheDebugMessage) {
    OEMDEV foreign = defaults();
    // A block of our signature but with dwSize 2000 is rejected. Rejection only writes the trace,
    // and the block bytes stay as they were.
    foreign.dwSize = 2000;
    const OEMDEV copy = foreign;
    TraceCapture traces;
    EXPECT_FALSE(validateOemDev(&foreign, kTracer));
    EXPECT_TRUE(traces.contains("ERROR OEMUNI:  Dump(POEMDEV) unknown private OEM DEVMODE.\r\n"));
    EXPECT_TRUE(differingOffsets(foreign, copy).empty());
    traces.clear();
    foreign.dwSize = 2408;
    // With dwSize back to 2408 the block passes and no dump message is written.
    EXPECT_TRUE(validateOemDev(&foreign, kTracer));
    EXPECT_FALSE(traces.contains("Dump(POEMDEV)"));
}

TEST_F(OemDevTest, ConvertWithoutBothBlocksFails) {
    OEMDEV block = defaults();
    TraceCapture traces;
    // A null input or a null output each makes the conversion fail, and the failure is traced as
    // invalid parameters.
    EXPECT_FALSE(ConvertOEMDevmode(nullptr, &block, printer_->handle(), context()));
    EXPECT_FALSE(ConvertOEMDevmode(&block, nullptr, printer_->handle(), context()));
    EXPECT_TRUE(traces.contains("ERROR OEMUNI:  ConvertOEMDevmode() invalid parameters.\r\n"));
}

TEST_F(OemDevTest, DefaultRoutineWithoutOutputOnlyTraces) {
    TraceCapture traces;
    SetDefault_OemDev(nullptr, nullptr, printer_->handle(), context());
    // With no output block, the whole trace must be this single line with its trailing space and
    // CRLF, so the routine writes nothing else.
    EXPECT_EQ(traces.text(), "OEMUNI:  pOemDMParam->pOEMDMOut is NULL. \r\n");
}

TEST_F(OemDevTest, DefaultRoutineTracesItsSource) {
    OEMDEV out = defaults();
    const OEMDEV in = out;
    TraceCapture traces;
    SetDefault_OemDev(&out, &in, printer_->handle(), context());
    // The trace names the source of the defaults: DevIn when an input block is given, NULL when it
    // is not.
    EXPECT_TRUE(traces.contains("OEMUNI:  SetDefault_OemDev (DevIn) \r\n"));
    SetDefault_OemDev(&out, nullptr, printer_->handle(), context());
    EXPECT_TRUE(traces.contains("OEMUNI:  SetDefault_OemDev (NULL) \r\n"));
}

// One merge case: the DEVMODE's form code and paper size going in, and the width and length
// expected in the public DEVMODE afterwards, in tenths of a millimetre.
struct PaperSyncCase {
    const char* name;
    short formCode, width, length;
    short expectedWidth, expectedLength;
};

TEST_F(OemDevTest, PublicPaperSizeFollowsItsForm) {
    // Code 1 with an A4 size becomes 2159 by 2794, and code 8 given as 4200 by 2970 comes back as
    // 2970 by 4200. Code 256 keeps its own size. The unknown code 999 gets width 1048 with length
    // 2413 but keeps 1111 by 2222.
    const PaperSyncCase cases[] = {
        {"Letter with A4 size", 1, 2100, 2970, 2159, 2794},
        {"A4 already right", 9, 2100, 2970, 2100, 2970},
        {"A3 swapped", 8, 4200, 2970, 2970, 4200},
        {"unknown code, length 2413", 999, 1000, 2413, 1048, 2413},
        {"user-defined size keeps its own", 256, 1950, 2700, 1950, 2700},
        {"unknown code, unknown size", 999, 1111, 2222, 1111, 2222},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DEVMODEW dm = a4Portrait();
        dm.dmPaperSize = c.formCode;
        dm.dmPaperWidth = c.width;
        dm.dmPaperLength = c.length;
        OEMDEV out = defaults();
        OEMDMPARAM param{};
        param.hPrinter = printer_->handle();
        param.pPublicDMIn = &dm;
        param.pPublicDMOut = &dm;
        // The same DEVMODE and the same private block serve as both input and output, so the merge
        // updates them in place.
        param.pOEMDMIn = &out;
        param.pOEMDMOut = &out;
        ASSERT_EQ(OemDevMode(OEMDM_MERGE, &param, context()), S_OK);
        EXPECT_EQ(dm.dmPaperWidth, c.expectedWidth);
        EXPECT_EQ(dm.dmPaperLength, c.expectedLength);
    }
}

}  // namespace
}  // namespace kvx

namespace kvx {
namespace {

// Sixteen entries in a fixed order. The values keep the red part in the lowest byte, as Red is
// 0x0000FF and Blue is 0xFF0000.
TEST(OverlayColors, SixteenEntriesInTheirOrder) {
    const std::pair<const char*, std::uint32_t> expected[] = {
        {"Black", 0x000000},  {"Maroon", 0x000080}, {"Green", 0x008000},   {"Olive", 0x008080},
        {"Navy", 0x800000},   {"Purple", 0x800080}, {"Teal Blue", 0x808000}, {"Gray", 0x808080},
        {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},    {"Lime", 0x00FF00},    {"Yellow", 0x00FFFF},
        {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},   {"White", 0xFFFFFF},
    };
    ASSERT_EQ(kOverlayColors.size(), std::size(expected));
    for (std::size_t i = 0; i < kOverlayColors.size(); ++i) {
        EXPECT_STREQ(kOverlayColors[i].name, expected[i].first);
        EXPECT_EQ(kOverlayColors[i].color, expected[i].second) << expected[i].first;
    }
    // The default colour indices must point at the letterhead's black and the watermark's gray
    // defaults checked in DefaultsOfTheRenderCopy.
    EXPECT_EQ(kOverlayColors[kLetterHeadDefaultColor].color, 0x000000u);
    EXPECT_EQ(kOverlayColors[kWaterMarkDefaultColor].color, 0x808080u);
}

}  // namespace
}  // namespace kvx
