/*
 * Checks that parseReply turns text of semicolon-ended "code,name,value" records into a ReplyList,
 * which holds a count and entries read through nameText and valueText. A parameterised suite
 * traces edge cases one string at a time. Two plain tests cover the cap on the number of records
 * and the reset of a list that is parsed again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/reply.h"

namespace kvx::monitor {
namespace {

struct Expected {
    int code;
    std::string name;
    std::string value;
};

// label becomes the generated test name through the lambda at the end of the instantiation, so it
// must be a valid, unique test-name string.
struct ParseCase {
    const char* label;
    std::string text;
    std::vector<Expected> entries;
};

class ReplyParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ReplyParse, GivesTheRecordsInOrder) {
    const ParseCase& c = GetParam();
    ReplyList reply;
    parseReply(c.text, reply);
    // ASSERT rather than EXPECT: on a count mismatch the test stops here, so the loop never
    // indexes an entry that the parser did not fill.
    ASSERT_EQ(reply.count, static_cast<int>(c.entries.size())) << c.text;
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        EXPECT_EQ(reply.entries[i].code, c.entries[i].code) << "entry " << i;
        EXPECT_EQ(reply.entries[i].nameText(), c.entries[i].name) << "entry " << i;
        EXPECT_EQ(reply.entries[i].valueText(), c.entries[i].value) << "entry " << i;
    }
}

// As traced by these cases, an empty code is read as 1, not 0. Only the first two commas split a
// record, so "a,b,c" stays whole as the value. A last record without ';', or one cut inside its
// name, is still kept. A 20-letter name keeps 15 letters and a 40-digit value keeps 31.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyParse,
    ::testing::Values(
        ParseCase{"two", "1001,Status,Printing;3,Status,Ready;",
                  {{1001, "Status", "Printing"}, {3, "Status", "Ready"}}},
        ParseCase{"empty_code", ",Name,Value;", {{1, "Name", "Value"}}},
        ParseCase{"last_without_semicolon", "0,A,B;200,SleepMode,15", {{0, "A", "B"}, {200, "SleepMode", "15"}}},
        ParseCase{"last_cut_in_name", "0,A,B;7,Na", {{0, "A", "B"}, {7, "Na", ""}}},
        ParseCase{"commas_in_value", "0,Name,a,b,c;", {{0, "Name", "a,b,c"}}},
        ParseCase{"empty_fields", "5,,;", {{5, "", ""}}},
        ParseCase{"code_only", "4;", {{4, "", ""}}},
        ParseCase{"negative_code", "-3,Offset,x;", {{-3, "Offset", "x"}}},
        ParseCase{"name_cut_to_15", "0,ABCDEFGHIJKLMNOPQRST,v;", {{0, "ABCDEFGHIJKLMNO", "v"}}},
        ParseCase{"value_cut_to_31", "0,n,0123456789012345678901234567890123456789;",
                  {{0, "n", "0123456789012345678901234567890"}}},
        ParseCase{"nothing", "", {}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.label); });

// Codes 100 to 134 are given; only the first 30 (100 to 129) are kept and the other five are
// dropped without error.
TEST(ReplyParse, StopsAtThirtyRecords) {
    std::string text;
    for (int i = 0; i < 35; ++i) text += std::to_string(100 + i) + ",N" + std::to_string(i) + ",V;";
    ReplyList reply;
    parseReply(text, reply);
    ASSERT_EQ(reply.count, 30);
    EXPECT_EQ(reply.entries[0].code, 100);
    EXPECT_EQ(reply.entries[29].code, 129);
    EXPECT_EQ(reply.entries[29].nameText(), "N29");
}

// After the second parse, entry 1 is back to code 0 with an empty name, so a parse resets every
// entry, not only the count.
TEST(ReplyParse, ClearsTheEarlierReply) {
    ReplyList reply;
    parseReply("1,a,b;2,c,d;", reply);
    parseReply("9,e,f;", reply);
    ASSERT_EQ(reply.count, 1);
    EXPECT_EQ(reply.entries[0].code, 9);
    EXPECT_EQ(reply.entries[1].code, 0);
    EXPECT_EQ(reply.entries[1].nameText(), "");
}

}  // namespace
}  // namespace kvx::monitor
