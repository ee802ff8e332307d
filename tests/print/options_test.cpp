// The values the print options take: contrast texts the render plug-in knows, and the band
// height the host is given.
#include <gtest/gtest.h>

#include <string>

#include "print/options.h"

namespace kvx::print {
namespace {

// The plug-in's own list: "0.0", "0.1".."0.9", "1", "1.0", "1.1".."1.9", "2", "2.0",
// "2.1".."2.9", "3", "3.0"; every other text silently means 1.0.
bool pluginKnows(const std::string& text) {
    if (text == "1" || text == "2" || text == "3" || text == "3.0") return true;
    return text.size() == 3 && text[0] >= '0' && text[0] <= '2' && text[1] == '.' && text[2] >= '0' && text[2] <= '9';
}

TEST(ContrastText, TakesExactlyTheValuesThePluginKnowsAndNothingElse) {
    // Every text of up to three characters from the characters that matter.
    const std::string alphabet = "0123456789.-+en ";
    std::vector<std::string> texts = {""};
    for (char a : alphabet) {
        texts.emplace_back(1, a);
        for (char b : alphabet) {
            texts.push_back(std::string{a, b});
            for (char c : alphabet) texts.push_back(std::string{a, b, c});
        }
    }
    for (const char* more : {"nan", "inf", "abc", "-5", "99", "1.50", "0.05", "3.01", "1e0", " 1.5", "1.5 "}) {
        texts.emplace_back(more);
    }
    for (const auto& text : texts) {
        const auto taken = contrastText(text);
        if (text == "0") {
            // The plug-in knows "0.0" but not "0": the command stores what it knows.
            ASSERT_TRUE(taken.has_value());
            EXPECT_EQ(*taken, "0.0");
            continue;
        }
        EXPECT_EQ(taken.has_value(), pluginKnows(text)) << "'" << text << "'";
        if (taken) {
            EXPECT_EQ(*taken, text);
        }
    }
}

TEST(BandLines, NeverTallerThanThePageNorAsTallAsItIsWide) {
    struct Case {
        long requested, width, height, expected;
    };
    const Case cases[] = {
        {512, 4960, 7008, 512},      // A4 portrait at 600 dpi: bands as asked
        {4959, 4960, 7008, 4959},
        {4960, 4960, 7008, 4959},    // as tall as wide would be a strip of a turned page
        {7008, 4960, 7008, 4959},
        {20000, 4960, 7008, 4959},
        {20000, 7008, 4960, 4960},   // landscape: the band is the page
        {4960, 7008, 4960, 4960},
        {5000, 7008, 4960, 4960},
        {1, 2464, 3488, 1},
        {3488, 2464, 3488, 2463},
        {7, 1, 1, 1},                // a one-pixel page still gets a band
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bandLinesFor(c.requested, c.width, c.height), c.expected)
            << c.requested << " lines on " << c.width << "x" << c.height;
    }
}

}  // namespace
}  // namespace kvx::print
