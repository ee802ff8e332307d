/*
 * Checks the status lookup that the monitor uses to show a printer state. statusRowIndex maps a
 * status code to a table row. statusRow returns that row's code, class, notice switch, button mask
 * and message key, and codes that are not listed fall to kUnknownStatusRow. The file also pins
 * isHardErrorCode at the edges of its codes, and tests the reply predicates isPrinterFree,
 * isAccepted and hasHardError on replies built with parseReply.
 */
#include <gtest/gtest.h>

#include <string>

#include "monitor/reply.h"
#include "monitor/status_table.h"

namespace kvx::monitor {
namespace {

// One expected row; buttons is the four-character pattern that buttonText produces, compared as a
// string so that a failure shows which button differs.
struct RowCase {
    int code;
    std::size_t row;
    StatusClass statusClass;
    NoticeSwitch notice;
    const char* buttons;  // 1424, 1425, 1426, 1427 as x or -
    const char* key;
};

// Renders the button mask in a fixed order, x for a set bit and - for a clear one: a mask with
// only the 1426 cancel bit and the 1427 close bit set gives "--xx".
std::string buttonText(std::uint8_t buttons) {
    std::string text;
    text += (buttons & kButtonContinue1424) ? 'x' : '-';
    text += (buttons & kButtonContinue1425) ? 'x' : '-';
    text += (buttons & kButtonCancel1426) ? 'x' : '-';
    text += (buttons & kButtonClose1427) ? 'x' : '-';
    return text;
}

TEST(StatusTable, RowsAsTheMonitorShowsThem) {
    // Rows are not unique by key: 3038 and 6338 share V_NO_MEMORY but sit on rows 25 and 26 with
    // different buttons, and 0 and 8 both show V_READY.
    const RowCase cases[] = {
        {0, 0, StatusClass::None, NoticeSwitch::None, "---x", "V_READY"},
        {8, 3, StatusClass::None, NoticeSwitch::None, "---x", "V_READY"},  // first of its two rows
        {4, 7, StatusClass::None, NoticeSwitch::None, "--xx", "V_CANCEL"},
        {1012, 14, StatusClass::Warning, NoticeSwitch::None, "---x", "V_INSTALL_TONER"},
        {2010, 19, StatusClass::Warning, NoticeSwitch::WarnErr, "--xx", "V_INCOR_PAPER_WR"},
        {2006, 22, StatusClass::Warning, NoticeSwitch::TonerLow, "--xx", "V_N_END_TONER"},
        {2007, 23, StatusClass::Warning, NoticeSwitch::OtherLow, "--xx", "V_N_END_OPC"},
        {3038, 25, StatusClass::Error, NoticeSwitch::None, "x-x-", "V_NO_MEMORY"},
        {6338, 26, StatusClass::Error, NoticeSwitch::None, "-xx-", "V_NO_MEMORY"},
        {3020, 35, StatusClass::Error, NoticeSwitch::None, "--x-", "V_FEED_JAM_PAP"},
        {3030, 44, StatusClass::Error, NoticeSwitch::None, "--xx", "V_NO_CARTRIGE"},
        {6376, 48, StatusClass::Error, NoticeSwitch::None, "---x", "V_NGENUINE_TONER"},
        {5001, 66, StatusClass::Error, NoticeSwitch::CommErr, "---x", "V_COMM_ERROR"},
        {5002, 68, StatusClass::Error, NoticeSwitch::ConfErr, "---x", "V_S_CONFIRM_ERR"},
        {3085, 82, StatusClass::Error, NoticeSwitch::None, "x-x-", "V_C3_FEED_JAM"},
        {6245, 106, StatusClass::Error, NoticeSwitch::None, "--xx", "V_FINGER_UARTERROR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(statusRowIndex(c.code), c.row);
        const StatusRow& row = statusRow(c.code);
        // The row found for a listed code carries that same code back, so the index and the row
        // must agree.
        EXPECT_EQ(row.code, c.code);
        EXPECT_EQ(row.statusClass, c.statusClass);
        EXPECT_EQ(row.notice, c.notice);
        EXPECT_EQ(buttonText(row.buttons), c.buttons);
        EXPECT_EQ(row.messageKey, c.key);
    }
}

// Codes 7, 999, 3031, 6007 and -1 all land on row 48. That is the row of code 6376, so the unknown
// case shows the V_NGENUINE_TONER message. The table holds 107 rows.
TEST(StatusTable, UnknownCodesUseRow48) {
    for (int code : {7, 999, 3031, 6007, -1}) {
        EXPECT_EQ(statusRowIndex(code), kUnknownStatusRow) << code;
        EXPECT_EQ(statusRow(code).messageKey, "V_NGENUINE_TONER") << code;
    }
    EXPECT_EQ(statusTable().size(), 107u);
}

TEST(StatusTable, HardErrorCodes) {
    // Each true code is paired with its neighbours checked false (3029 and 3031 around 3030, 3999
    // and 4001 around 4000, 3170 and 3175 outside 3171 and 3174), which pins the function at every
    // edge tested.
    for (int code : {3030, 3039, 3050, 3063, 3064, 3171, 3174, 4000}) EXPECT_TRUE(isHardErrorCode(code)) << code;
    for (int code : {3029, 3031, 3038, 3065, 3170, 3175, 3999, 4001, 0}) EXPECT_FALSE(isHardErrorCode(code)) << code;
}

// Traced: a leading 1001 record makes the printer busy even when a 3 record follows, but a 3
// record before a 1001 makes it free. A lone 0 record and an empty reply are not free, while
// records coded 19, 4, or 2 and 5 are.
TEST(ReplyTests, PrinterFreeScansUpToTheFirst1001) {
    struct Case {
        const char* reply;
        bool free;
    } cases[] = {
        {"1001,S,P;3,S,R;", false}, {"3,S,R;1001,S,P;", true}, {"19,S,x;", true}, {"4,S,x;", true},
        {"0,S,R;", false},          {"2,S,x;5,S,x;", true},     {"1001,S,P;", false}, {"", false},
    };
    for (const auto& c : cases) {
        ReplyList reply;
        parseReply(c.reply, reply);
        EXPECT_EQ(isPrinterFree(reply), c.free) << c.reply;
    }
}

// Here a 21 record means the command was accepted and a 22 record means it was refused. A 3030
// record counts as a hard error even after a 20 "OK" record.
TEST(ReplyTests, AcceptedAndHardErrors) {
    ReplyList reply;
    parseReply("0,S,R;21,Cmd,OK;", reply);
    EXPECT_TRUE(isAccepted(reply));
    EXPECT_FALSE(hasHardError(reply));
    parseReply("0,S,R;22,Cmd,No;", reply);
    EXPECT_FALSE(isAccepted(reply));
    parseReply("20,Cmd,OK;3030,S,NoCartridge;", reply);
    EXPECT_TRUE(hasHardError(reply));
}

}  // namespace
}  // namespace kvx::monitor
