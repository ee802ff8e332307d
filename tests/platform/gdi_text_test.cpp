// Text drawn with installed fonts: faces found for Windows face names, cell metrics, the
// reference point and alignment, escapement, bold, underline, characters from linked faces.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/gdi/faces.h"
#include "platform/gdi/text.h"
#include "support/ink_shape.h"

namespace kvx::platform::gdi {
namespace {

// Builds a LogFont with only the fields these tests vary; a width of 0 and an escapement of 0 ask
// for a natural-width, unrotated font.
LogFont fontOf(std::u16string face, int height, int width = 0, int escapement = 0, int weight = FW_NORMAL) {
    LogFont font;
    font.faceName = std::move(face);
    font.height = height;
    font.width = width;
    font.escapement = escapement;
    font.weight = weight;
    return font;
}

// Ink per pixel is darkness: 255 minus the mean of the three channels, so white scores 0 and black
// scores 255.
test::InkShape inkOf(const Dib24& dib) {
    return test::measureInk(dib.width(), dib.height(), [&](int x, int y) {
        const COLORREF c = dib.pixel(x, y);
        return 255.0 - (redOf(c) + greenOf(c) + blueOf(c)) / 3.0;
    });
}

// Rows read 'face = family, family' with blanks trimmed. '*default' adds a family tried after
// every face's own list, '*link' lists faces kept in links, and lines starting with '#' or holding
// no '=' add nothing.
TEST(FaceTable, RowsDefaultsAndLinksAreReadFromText) {
    std::istringstream text("# comment\n Arial = Liberation Sans , Arimo\n宋体=WenQuanYi Micro Hei\n"
                            "*default = DejaVu Sans\n*link = WenQuanYi Micro Hei\nbroken line\n");
    const FaceTable table = FaceTable::parse(text);
    // Lookup ignores case, so 'arial' finds the 'Arial' row, and the default DejaVu Sans comes
    // after the row's own families.
    EXPECT_EQ(table.familiesFor(u"arial"), (std::vector<std::string>{"Liberation Sans", "Arimo", "DejaVu Sans"}));
    EXPECT_EQ(table.familiesFor(u"宋体"), (std::vector<std::string>{"WenQuanYi Micro Hei", "DejaVu Sans"}));
    // An unlisted face is tried under its own name first.
    EXPECT_EQ(table.familiesFor(u"Gentium"), (std::vector<std::string>{"Gentium", "DejaVu Sans"}));
    EXPECT_EQ(table.links, std::vector<std::string>{"WenQuanYi Micro Hei"});
}

struct FaceCase {
    std::u16string face;
    int weight;
    const char* family;
    bool syntheticBold;
};

// Each name resolves to an installed family. Unknown and empty names end on Liberation Sans. Bold
// uses a real bold file where one is installed and otherwise sets syntheticBold.
TEST(Fonts, WindowsFaceNamesRealiseOnTheirSubstitutes) {
    const FaceCase cases[] = {
        {u"Arial", FW_NORMAL, "Liberation Sans", false},
        {u"Arial", FW_BOLD, "Liberation Sans", false},  // a real bold face
        {u"ARIAL", FW_NORMAL, "Liberation Sans", false},
        {u"Times New Roman", FW_NORMAL, "Liberation Serif", false},
        {u"Courier New", FW_NORMAL, "Liberation Mono", false},
        {u"宋体", FW_NORMAL, "WenQuanYi Micro Hei", false},
        {u"宋体", FW_BOLD, "WenQuanYi Micro Hei", true},  // no bold face installed: emboldened
        {u"No Such Face", FW_NORMAL, "Liberation Sans", false},
        {u"", FW_NORMAL, "Liberation Sans", false},
    };
    for (const FaceCase& c : cases) {
        const Font font(fontOf(c.face, 40, 0, 0, c.weight));
        SCOPED_TRACE(c.family);
        EXPECT_EQ(font.face().family, c.family);
        EXPECT_EQ(font.face().syntheticBold, c.syntheticBold);
        // A real bold face is recognised by 'Bold' in its file name.
        if (c.weight == FW_BOLD && !c.syntheticBold) {
            EXPECT_NE(font.face().file.find("Bold"), std::string::npos);
        }
    }
}

TEST(Fonts, PositiveHeightIsTheCellAndWidthStretchesTheAverageCharacter) {
    const Font font(fontOf(u"Arial", 390, 195));
    const TextMetrics metrics = font.metrics();
    // A positive height of 390 gives a cell 390 pixels tall, and a width of 195 sets the average
    // character width; both hold within a pixel.
    EXPECT_NEAR(metrics.height, 390, 1);
    EXPECT_NEAR(metrics.averageCharWidth, 195, 1);
    // Stretching widens the text in proportion.
    const Font natural(fontOf(u"Arial", 390));
    // Stretched width over natural width should equal 195 over the natural average character
    // width, within 2%.
    const double ratio = double(font.measure(u"Confidential").width) / natural.measure(u"Confidential").width;
    EXPECT_NEAR(ratio, 195.0 / natural.metrics().averageCharWidth, 0.02);
    // A negative height is the character height: a smaller cell.
    EXPECT_LT(Font(fontOf(u"Arial", -100)).metrics().height, 120);
    EXPECT_GT(Font(fontOf(u"Arial", -100)).metrics().height, 100);
}

TEST(Fonts, CentredTopAlignmentHangsTheTextBelowTheReferencePoint) {
    Dib24 dib(400, 200);
    dib.fill(kWhite);
    const Font font(fontOf(u"Arial", 60));
    // TA_CENTER centres the text on x=200 and TA_TOP puts the cell's top at y=50, so the ink must
    // lie between 50 and 50 plus the ascent.
    font.draw(dib, 200, 50, u"HHHH", {kBlack, kWhite, BackgroundMode::Transparent, TA_CENTER | TA_TOP});
    const test::InkShape ink = inkOf(dib);
    ASSERT_GT(ink.count, 0);
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 200, 3);
    EXPECT_GE(ink.top, 50);  // capitals start a little below the cell's top
    EXPECT_LE(ink.bottom, 50 + font.metrics().ascent);
    EXPECT_NEAR(ink.right - ink.left + 1, font.measure(u"HHHH").width, 12);
}

TEST(Fonts, EscapementTurnsTheBaselineCounterClockwise) {
    for (int degrees : {0, 30, 55, 90, 135, 300}) {
        SCOPED_TRACE(degrees);
        Dib24 dib(600, 600);
        dib.fill(kWhite);
        // Escapement is given in tenths of a degree, hence degrees * 10.
        const Font font(fontOf(u"Arial", 50, 0, degrees * 10));
        font.draw(dib, 300, 300, u"Draft Draft", {kBlack, kWhite, BackgroundMode::Transparent, TA_CENTER | TA_TOP});
        const test::InkShape ink = inkOf(dib);
        // The ink's axis is a line, so angles fold into (-90, 90]: 135 gives -45, 300 gives 120
        // and then -60, and 90 stays 90.
        const double expected = degrees % 180 > 90 ? degrees % 180 - 180 : degrees % 180;
        EXPECT_NEAR(ink.axisDegrees, expected, 3.0);
        // An elongation above 3 shows a long, thin run of text rather than a blob.
        EXPECT_GT(ink.elongation, 3.0);
        // The ink hangs on the side of the baseline below the reference point, turned with it.
        const double angle = degrees * std::numbers::pi / 180;
        // The page's downward direction, turned counter-clockwise by the angle with y pointing
        // down: (0,1) at 0 degrees and (1,0) at 90 degrees.
        const double downX = std::sin(angle), downY = std::cos(angle);  // "below", turned, y down
        // Projection of the ink centre onto that direction. With TA_TOP the text hangs below the
        // reference point, so the offset is positive and smaller than one cell height.
        const double offset = (ink.centreX - 300) * downX + (ink.centreY - 300) * downY;
        EXPECT_GT(offset, 5);
        EXPECT_LT(offset, font.metrics().height);
    }
}

TEST(Fonts, BoldAndUnderlineAddInk) {
    auto inkFor = [](LogFont logFont) {
        Dib24 dib(500, 120);
        dib.fill(kWhite);
        Font(logFont).draw(dib, 10, 10, u"Draft", {kBlack, kWhite, BackgroundMode::Transparent, TA_LEFT | TA_TOP});
        return inkOf(dib);
    };
    const test::InkShape plain = inkFor(fontOf(u"Arial", 60));
    const test::InkShape bold = inkFor(fontOf(u"Arial", 60, 0, 0, FW_BOLD));
    LogFont underlined = fontOf(u"Arial", 60);
    underlined.underline = true;
    const test::InkShape under = inkFor(underlined);
    // Bold must add more than 20% ink and underline more than 5%.
    EXPECT_GT(bold.count, plain.count * 1.2);
    EXPECT_GT(under.count, plain.count * 1.05);
    EXPECT_GT(under.bottom, plain.bottom);  // the line lies below the letters
}

TEST(Fonts, ChineseTextInALatinFaceIsDrawnFromTheLinkedFace) {
    Dib24 dib(400, 120);
    dib.fill(kWhite);
    const Font font(fontOf(u"Arial", 60));
    // The reported face stays Liberation Sans while the ideographs below are drawn from the linked
    // face.
    EXPECT_EQ(font.face().family, "Liberation Sans");
    font.draw(dib, 10, 10, u"机密", {kBlack, kWhite, BackgroundMode::Transparent, TA_LEFT | TA_TOP});
    const test::InkShape ink = inkOf(dib);
    // 255 * 400 is the ink of 400 fully black pixels.
    EXPECT_GT(ink.count, 255.0 * 400);  // two full ideographs, not two empty boxes
    EXPECT_GT(font.measure(u"机密").width, 80);
}

TEST(Fonts, MonoBitmapTakesInkWhereCoverageIsHalfOrMore) {
    Dib24 grey(300, 100);
    grey.fill(kWhite);
    MonoBitmap mono(300, 100);
    // Escapement 150 is 15 degrees, so the slanted edges leave many pixels only partly covered.
    const Font font(fontOf(u"Arial", 70, 0, 150));
    const TextStyle style{kBlack, kWhite, BackgroundMode::Transparent, TA_LEFT | TA_TOP};
    font.draw(grey, 20, 30, u"Wedge", style);
    font.draw(mono, 20, 30, u"Wedge", style);
    int inked = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 300; ++x) {
            const unsigned level = redOf(grey.pixel(x, y));
            // Grey pixels darker than 120 must be ink in the mono bitmap and those lighter than
            // 135 must not; the band in between, around half coverage, may go either way.
            if (level < 120) {
                EXPECT_TRUE(mono.ink(x, y)) << x << "," << y;
            }
            if (level > 135) {
                EXPECT_FALSE(mono.ink(x, y)) << x << "," << y;
            }
            inked += mono.ink(x, y);
        }
    }
    EXPECT_GT(inked, 500);
}

TEST(Fonts, TextOffTheBitmapIsClippedAndOpaqueModeFillsTheCell) {
    Dib24 dib(50, 50);
    dib.fill(kWhite);
    const Font font(fontOf(u"Arial", 40));
    // The text starts far off the 50x50 bitmap, so clipping leaves no ink at all.
    font.draw(dib, -500, -500, u"Far away", {kBlack, kWhite, BackgroundMode::Transparent, TA_LEFT | TA_TOP});
    EXPECT_EQ(inkOf(dib).count, 0);
    // Blanks in opaque mode paint only their cell blue: y=20 lies inside the 40-pixel cell and
    // y=45 lies below it.
    font.draw(dib, 0, 0, u"   ", {kBlack, rgb(0, 0, 255), BackgroundMode::Opaque, TA_LEFT | TA_TOP});
    EXPECT_EQ(dib.pixel(2, 20), rgb(0, 0, 255));
    EXPECT_EQ(dib.pixel(2, 45), kWhite);  // below the cell of 40 pixels
}

}  // namespace
}  // namespace kvx::platform::gdi
