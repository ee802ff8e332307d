/*
 * Checks how contrastExponent turns a UTF-16 setting text into an exponent, and how ContrastCurve
 * maps 8-bit values through that exponent. Parameterised cases list the accepted texts and show
 * that every other text falls back to the neutral exponent 1.0. The curve tests check a table of
 * truncated values of 255 * (v / 255)^exponent, that the ends stay fixed, that output never falls
 * as input rises, and that extreme exponents still give results from 0 to 255.
 */
#include <gtest/gtest.h>

#include <string>

#include "render/separation/separation.h"

namespace kvx::render {
namespace {

struct ExponentCase {
    std::u16string text;
    double exponent;
};

class ContrastExponentTest : public ::testing::TestWithParam<ExponentCase> {};

TEST_P(ContrastExponentTest, TextGivesExponent) {
    EXPECT_EQ(contrastExponent(GetParam().text), GetParam().exponent);
}

// Only an integer from 1 to 3, or a value from 0.0 to 3.0 with exactly one digit after the point,
// gives its own exponent.
INSTANTIATE_TEST_SUITE_P(
    OfferedTexts, ContrastExponentTest,
    ::testing::Values(ExponentCase{u"0.0", 0.0}, ExponentCase{u"0.1", 0.1},
                      ExponentCase{u"0.9", 0.9}, ExponentCase{u"1", 1.0},
                      ExponentCase{u"1.0", 1.0}, ExponentCase{u"1.3", 1.3},
                      ExponentCase{u"1.9", 1.9}, ExponentCase{u"2", 2.0},
                      ExponentCase{u"2.0", 2.0}, ExponentCase{u"2.5", 2.5},
                      ExponentCase{u"2.9", 2.9}, ExponentCase{u"3", 3.0},
                      ExponentCase{u"3.0", 3.0}));

// A bare "0" is neutral here although "0.0" gives 0. Spaces, a comma, a second decimal digit, a
// sign, a missing digit on either side of the point and a full-width digit all give 1.0.
INSTANTIATE_TEST_SUITE_P(
    OtherTextsAreNeutral, ContrastExponentTest,
    ::testing::Values(ExponentCase{u"abc", 1.0}, ExponentCase{u"", 1.0},
                      ExponentCase{u"0", 1.0}, ExponentCase{u"3.1", 1.0},
                      ExponentCase{u"4", 1.0}, ExponentCase{u"4.0", 1.0},
                      ExponentCase{u"2.55", 1.0}, ExponentCase{u" 2.5", 1.0},
                      ExponentCase{u"2.5 ", 1.0}, ExponentCase{u"2,5", 1.0},
                      ExponentCase{u".5", 1.0}, ExponentCase{u"2.", 1.0},
                      ExponentCase{u"-1.0", 1.0}, ExponentCase{u"\uFF12.5", 1.0}));

TEST(ContrastCurveTest, NeutralExponentChangesNothing) {
    const ContrastCurve curve(contrastExponent(u"abc"));
    // Exponent 1 maps each of the 256 values to itself.
    for (int v = 0; v < 256; ++v) EXPECT_EQ(curve(static_cast<std::uint8_t>(v)), v) << v;
}

struct CurvePoint {
    double exponent;
    int v;
    int expected;  // trunc(255 * (v / 255)^exponent), worked out to many digits
};

// Example for exponent 2.5 and v 64: (64 / 255)^2.5 is about 0.0316, and 0.0316 * 255 is about
// 8.06, which truncates to 8.
TEST(ContrastCurveTest, TableMatchesTheCurve) {
    const CurvePoint points[] = {
        {2.5, 0, 0},     {2.5, 1, 0},     {2.5, 64, 8},     {2.5, 100, 24},  {2.5, 128, 45},
        {2.5, 200, 138}, {2.5, 254, 252}, {2.5, 255, 255},  {0.5, 1, 15},    {0.5, 64, 127},
        {0.5, 128, 180}, {0.5, 200, 225}, {1.5, 128, 90},   {1.5, 200, 177}, {0.1, 1, 146},
        {0.1, 128, 238}, {3.0, 64, 4},    {3.0, 128, 32},   {3.0, 200, 123}, {3.0, 254, 252},
        // 0^0 counts as 1: with exponent 0 every value goes to full strength.
        {0.0, 0, 255},   {0.0, 77, 255},
    };
    for (const CurvePoint& p : points) {
        const ContrastCurve curve(p.exponent);
        EXPECT_EQ(curve(static_cast<std::uint8_t>(p.v)), p.expected)
            << "exponent " << p.exponent << " value " << p.v;
    }
}

TEST(ContrastCurveTest, CurveIsMonotonicAndKeepsTheEnds) {
    for (double e : {0.1, 0.5, 0.9, 1.0, 1.7, 2.5, 3.0}) {
        const ContrastCurve curve(e);
        EXPECT_EQ(curve(0), 0) << e;
        EXPECT_EQ(curve(255), 255) << e;
        for (int v = 1; v < 256; ++v) {
            EXPECT_LE(curve(static_cast<std::uint8_t>(v - 1)), curve(static_cast<std::uint8_t>(v)))
                << "exponent " << e << " at " << v;
        }
    }
}

TEST(ContrastCurveTest, ExponentsOutsideTheOfferedRangeStayInRange) {
    const ContrastCurve negative(-1.0);
    EXPECT_EQ(negative(0), 255);
    EXPECT_EQ(negative(255), 255);
    // 254 / 255 raised to a huge power underflows to 0, while 1 to any power stays 1, so 255 keeps
    // 255.
    const ContrastCurve huge(1e300);
    EXPECT_EQ(huge(254), 0);
    EXPECT_EQ(huge(255), 255);
}

}  // namespace
}  // namespace kvx::render
