/*
 * Checks the pending-row helpers. serializeRow writes each of a row's seven texts as its byte
 * length, a colon and the bytes, and parseRow reverses that and rejects any damaged form. sealRow
 * and openSealedRow wrap a row into one protected line and back, using the machine key in the
 * temporary root.
 */
#include "auditlog/pending_row.h"

#include <gtest/gtest.h>

#include "common/secrets.h"
#include "support/temp_machine_root.h"

namespace kvx::test {
namespace {

using auditlog::Row;

TEST(PendingRow, SerialisedFormIsLengthPrefixedTexts) {
    const Row row{"u", "", "a:b", "12", "0", "1", "成功"};
    // Hand-built: every text as its byte length, ':' and the bytes ("成功" is six UTF-8 bytes).
    EXPECT_EQ(auditlog::serializeRow(row), "1:u0:3:a:b2:121:01:16:成功");
}

TEST(PendingRow, RoundTripsAnyTexts) {
    const std::vector<Row> rows = {
        Row{"", "", "", "", "", "", ""},
        Row{"9:", "::", "1:x", "\n\r", std::string("a\0b", 3), "-1", "失败"},
        Row{std::string(300, 'x'), "PC", "报表.xlsx", "2026年12月16日 09时05分41秒", "2147483647", "0", "停止"},
    };
    for (const Row& row : rows) {
        auto parsed = auditlog::parseRow(auditlog::serializeRow(row));
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, row);
    }
}

TEST(PendingRow, RejectsDamagedForms) {
    const std::string good = auditlog::serializeRow(Row{"a", "b", "c", "d", "1", "2", "e"});
    for (const std::string& bad : {
             std::string(),
             good.substr(0, good.size() - 1),  // last text cut short
             good + "x",                       // trailing bytes
             good.substr(0, 12),               // fields missing
             std::string("99999999999999999999:a"),
             std::string("x:a1:b1:c1:d1:11:21:e"),
             std::string("-1:a1:b1:c1:d1:11:21:e"),
         }) {
        EXPECT_FALSE(auditlog::parseRow(bad).has_value()) << bad;
    }
}

TEST(PendingRow, SealedLineHidesTheRowAndDetectsTampering) {
    TempMachineRoot root;  // the machine key lives in the root
    const Row row{"wang.fang", "LAB-PC", "工资表.xls", "t", "3", "1", "成功"};
    auto sealed = auditlog::sealRow(row);
    ASSERT_TRUE(sealed.has_value());
    EXPECT_TRUE(isProtectedForm(*sealed));
    // A sealed row holds no line break, so each one can take a single line in a pending file.
    EXPECT_EQ(sealed->find('\n'), std::string::npos);
    EXPECT_EQ(sealed->find("wang.fang"), std::string::npos);
    EXPECT_EQ(sealed->find("LAB-PC"), std::string::npos);
    auto opened = auditlog::openSealedRow(*sealed);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(*opened, row);

    std::string tampered = *sealed;
    char& c = tampered[tampered.size() - 5];
    // Swapping one character for another changes the line in exactly one place; opening must then
    // fail.
    c = c == 'A' ? 'B' : 'A';
    EXPECT_FALSE(auditlog::openSealedRow(tampered).has_value());
    EXPECT_FALSE(auditlog::openSealedRow("garbage").has_value());
}

}  // namespace
}  // namespace kvx::test
