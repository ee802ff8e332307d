/*
 * Pins the keyword table: keyword() returns the word at an index for a build profile and an empty
 * string outside the table, and under the network profile every word is the base word with a NET.
 * prefix.
 */
#include <gtest/gtest.h>

#include "common/build_profile.h"
#include "monitor/keywords.h"

namespace kvx::monitor {
namespace {

TEST(Keywords, IndexesOfTheTable) {
    struct Case {
        int index;
        const char* word;
    } cases[] = {
        {0, "RasterObject.Compression"}, {6, "Event=StartOfJob;"}, {10, "Event=EndofPlane;"}, {11, "Event=EvenPage;"},
        {25, "NumberOfDots"},            {26, "SleepMode"},         {33, "SER.TotalPages"},    {46, "OSVersion"},
        {47, "Features?"},               {48, "Version?"},          {52, "Status?"},           {57, "USBInfo?"},
        {61, "GoNextPage?"},             {63, "Windows"},           {66, "StatusID"},
    };
    for (const auto& c : cases) EXPECT_EQ(keyword(usbProfile(), c.index), c.word) << c.index;
    // Both one past the last listed index and a negative index give an empty string.
    EXPECT_EQ(keyword(usbProfile(), 67), "");
    EXPECT_EQ(keyword(usbProfile(), -1), "");
}

TEST(Keywords, NetworkBuildPrefixesEveryWord) {
    // Loops to kKeywordCount, so a new table entry is covered without changing the test.
    for (int i = 0; i < static_cast<int>(kKeywordCount); ++i) {
        EXPECT_EQ(keyword(networkProfile(), i), "NET." + std::string(baseKeyword(i))) << i;
        EXPECT_FALSE(keyword(usbProfile(), i).starts_with("NET.")) << i;
    }
}

}  // namespace
}  // namespace kvx::monitor
