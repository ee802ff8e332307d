// The printer descriptions shipped with the driver and the host's reading of them.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/unidrv/printer_description.h"

namespace kvx::platform::unidrv {
namespace {

// Starts from a value-initialised DEVMODEW, so every field not set here is zero. The dpi goes into
// both dmPrintQuality and dmYResolution, and the orientation is always portrait. The expected
// strings below show the mapping: paper 9, 1 and 374 read as A4, Letter and 16K, and duplex 1, 2
// and 3 read as OneSided, TwoSidedLongEdge and TwoSidedShortEdge.
DEVMODEW devmode(SHORT dpi, SHORT paper, SHORT copies, SHORT duplex, SHORT collate) {
    DEVMODEW dm{};
    dm.dmPrintQuality = dpi;
    dm.dmYResolution = dpi;
    dm.dmPaperSize = paper;
    dm.dmCopies = copies;
    dm.dmDuplex = duplex;
    dm.dmCollate = collate;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    return dm;
}

// When loading fails, this records a non-fatal failure that carries the loader's error text. It
// then returns a default-constructed description, so the remaining checks still run and report
// their own mismatches.
PrinterDescription shipped(const char* file) {
    std::string error;
    auto description = PrinterDescription::load(std::filesystem::path(KVX_GPD_DIR) / file, &error);
    EXPECT_TRUE(description.has_value()) << error;
    return description.value_or(PrinterDescription{});
}

TEST(PrinterDescription, ShippedDescriptionsGiveTheJobCommandsOfTheDeviceMode) {
    struct Case {
        DEVMODEW dm;
        const char* start;
    };
    // The last case holds four values the descriptions do not offer. Resolution 450 falls back to
    // the default 600, paper 256 falls back to A4, and 5000 copies are clamped to the range's top
    // of 999.
    const std::vector<Case> cases = {
        {devmode(600, 9, 1, 1, 0),
         "Event=StartOfJob;Resolution=600;MediaSize=A4;MediaType=Plain;Copies=1;Sides=OneSided;Collate=Off;"},
        {devmode(1200, 1, 12, 2, 1),
         "Event=StartOfJob;Resolution=1200;MediaSize=Letter;MediaType=Plain;Copies=12;Sides=TwoSidedLongEdge;"
         "Collate=On;"},
        {devmode(300, 374, 1, 3, 0),
         "Event=StartOfJob;Resolution=300;MediaSize=16K;MediaType=Plain;Copies=1;Sides=TwoSidedShortEdge;"
         "Collate=Off;"},
        // Values outside what the description offers fall back to its defaults and ranges.
        {devmode(450, 256, 5000, 1, 0),
         "Event=StartOfJob;Resolution=600;MediaSize=A4;MediaType=Plain;Copies=999;Sides=OneSided;Collate=Off;"},
    };
    // Both shipped descriptions are checked against the same cases. The network one differs only
    // by the "NET." prefix on each item.
    const PrinterDescription usb = shipped("VAR520AV_EDI.GPD");
    const PrinterDescription net = shipped("VAD520ODA_VED.GPD");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(usb.jobStart(c.dm), c.start);
        EXPECT_EQ(usb.jobEnd(c.dm), "Event=EndOfJob;");
        // The network printer's words carry its prefix, item by item.
        std::string prefixed;
        // Builds the network printer's expected text by cutting c.start after each ';'. Every case
        // string ends with ';', so each cut lands just past a semicolon. For example,
        // "Event=StartOfJob;Collate=Off;" becomes "NET.Event=StartOfJob;NET.Collate=Off;".
        std::string_view rest = c.start;
        while (!rest.empty()) {
            const auto end = rest.find(';') + 1;
            prefixed += "NET." + std::string(rest.substr(0, end));
            rest.remove_prefix(end);
        }
        EXPECT_EQ(net.jobStart(c.dm), prefixed);
        EXPECT_EQ(net.jobEnd(c.dm), "NET.Event=EndOfJob;");
    }
}

TEST(PrinterDescription, CommandsFollowTheirOrderNotTheirPlaceInTheFile) {
    // CmdEndJob comes first in the text but has the JOB_FINISH order, so it appears only in
    // jobEnd. The start commands are sorted by section and then by number: CmdCopies
    // (JOB_SETUP.2), then CmdStartJob (JOB_SETUP.9), then the Collate option's command
    // (DOC_SETUP.1). Their order in the file plays no part.
    const char* text =
        "*% job end first in the file\n"
        "*Command: CmdEndJob {\n *Order: JOB_FINISH.1\n *Cmd: \"E;\"\n}\n"
        "*Feature: Collate\n{\n *DefaultOption: OFF\n *Option: OFF\n {\n"
        "  *Command: CmdSelect\n  {\n   *Order: DOC_SETUP.1\n   *Cmd: \"C<3D>0;\"\n  }\n }\n}\n"
        "*Command: CmdStartJob\n{\n *Order: JOB_SETUP.9\n *Cmd: \"S<3B>\"\n}\n"
        "*Command: CmdCopies\n{\n *Order: JOB_SETUP.2\n *Cmd: \"N=\" %d[1,99]{NumOfCopies} \";\"\n}\n";
    std::string error;
    auto description = PrinterDescription::parse(text, &error);
    ASSERT_TRUE(description.has_value()) << error;
    DEVMODEW dm = devmode(600, 9, 3, 1, 0);
    // Three copies lies inside %d[1,99], so the copies command becomes "N=3;".
    EXPECT_EQ(description->jobStart(dm), "N=3;S;C=0;");
    EXPECT_EQ(description->jobEnd(dm), "E;");
}

TEST(PrinterDescription, FaultsAreReportedWithTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"*Command: CmdStartJob\n{\n *Order: JOB_SETUP.1\n", "line 4: a block is not closed"},
        {"*Command: CmdStartJob\n{\n *Order: SOMETIME.1\n *Cmd: \"x\"\n}\n", "line 3: unknown order \"SOMETIME.1\""},
        {"*Command: CmdStartJob\n{\n *Order: JOB_SETUP.1\n *Cmd: \"open\n}\n", "line 4: cannot read the command \"\"open\""},
        {"*Command: CmdStartJob\n{\n *Cmd: \"x\"\n}\n", "line 1: command CmdStartJob needs *Order and *Cmd"},
        {"Resolution: 600\n", "line 1: an entry starts with '*'"},
        {"*Command: CmdCopies\n{\n *Order: JOB_SETUP.1\n *Cmd: %d[9,1]{NumOfCopies}\n}\n",
         "line 4: cannot read the command \"%d[9,1]{NumOfCopies}\""},
        {"*Feature: Duplex\n{\n}\n", "line 1: feature Duplex has no option"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(PrinterDescription::parse(c.text, &error).has_value());
        EXPECT_EQ(error, c.error);
    }
}

// The printable area of every paper is the paper table's printable size at the resolution
// (1200 dpi dots divided down), and lies on the paper.
TEST(PrinterDescription, PrintableAreasAreThePaperTablesPrintableSizes) {
    struct Case {
        SHORT form;
        int width1200, height1200;  // the paper table's printable size
        int paperWidth, paperLength;  // 0.1 mm
    };
    // Worked example for form 9 at 300 dpi: 9920 / (1200/300) = 2480 dots wide. The paper is 2100
    // * 300 / 254 = 2480 dots wide, so this area can only start at x = 0.
    const Case cases[] = {
        {9, 9920, 14016, 2100, 2970},  {11, 6976, 9920, 1480, 2100},  {70, 4928, 6976, 1050, 1480},
        {13, 8576, 12096, 1820, 2570}, {377, 6016, 8576, 1280, 1820}, {1, 10176, 13184, 2159, 2794},
        {5, 9720, 16320, 2159, 3556},  {7, 8416, 12316, 1842, 2667},  {374, 9152, 12736, 1949, 2699},
        {375, 6336, 9152, 1350, 1950},
    };
    for (const char* file : {"VAR520AV_EDI.GPD", "VAD520ODA_VED.GPD"}) {
        const PrinterDescription description = shipped(file);
        for (const Case& c : cases) {
            // Only resolutions that divide 1200 are tried, so 1200 / dpi is a whole factor of 4, 2
            // or 1.
            for (const SHORT dpi : {300, 600, 1200}) {
                SCOPED_TRACE(::testing::Message() << file << " form " << c.form << " at " << dpi);
                const auto area = description.printableArea(devmode(dpi, c.form, 1, 1, 0));
                ASSERT_TRUE(area.has_value());
                EXPECT_EQ(area->width, c.width1200 / (1200 / dpi));
                EXPECT_EQ(area->height, c.height1200 / (1200 / dpi));
                EXPECT_GE(area->x, 0);
                EXPECT_GE(area->y, 0);
                // Converts tenths of a millimetre to dots. An inch is 254 tenths of a millimetre,
                // and integer division rounds down.
                EXPECT_LE(area->x + area->width, c.paperWidth * dpi / 254);
                EXPECT_LE(area->y + area->height, c.paperLength * dpi / 254);
            }
        }
    }
}

TEST(PrinterDescription, PrintableAreaNeedsMasterUnitsAndReadableValues) {
    const char* paper =
        "*Feature: PaperSize\n{\n *DefaultOption: A4\n *Option: A4\n {\n"
        "  *PrintableArea: PAIR(9920, 14016)\n }\n}\n";
    std::string error;
    auto noUnits = PrinterDescription::parse(paper, &error);
    ASSERT_TRUE(noUnits.has_value()) << error;
    // A description with no *MasterUnits gives no printable area, because the PAIR values have no
    // unit to be scaled from.
    EXPECT_FALSE(noUnits->printableArea(devmode(600, 9, 1, 1, 0)).has_value());

    auto withUnits = PrinterDescription::parse(std::string("*MasterUnits: PAIR(1200, 1200)\n") + paper, &error);
    ASSERT_TRUE(withUnits.has_value()) << error;
    const auto area = withUnits->printableArea(devmode(600, 9, 1, 1, 0));
    ASSERT_TRUE(area.has_value());
    // At 600 dpi against 1200 master units the factor is 2: 9920 / 2 = 4960 and 14016 / 2 = 7008.
    EXPECT_EQ(area->width, 4960);
    EXPECT_EQ(area->height, 7008);
    EXPECT_FALSE(withUnits->printableArea(devmode(700, 9, 1, 1, 0)).has_value()) << "700 does not divide 1200";

    // A negative PrintableArea is refused when the text is parsed, not when the area is asked for.
    // The error names the entry.
    EXPECT_FALSE(PrinterDescription::parse(
        "*Feature: PaperSize\n{\n *Option: A4\n {\n  *PrintableArea: PAIR(-1, 14016)\n }\n}\n", &error));
    EXPECT_NE(error.find("PrintableArea"), std::string::npos) << error;
}

}  // namespace
}  // namespace kvx::platform::unidrv
