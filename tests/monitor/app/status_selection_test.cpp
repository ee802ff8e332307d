/*
 * Checks selectStatus, which takes the build, the printer's status codes, whether a job is
 * printing, the notice switches and the dismissal flag, and returns the status-table row to show
 * with an error flag and goNextPage and tonerProblem hints. Each Case row becomes one
 * SelectionInput, and the test compares the picked row's code in statusTable() and the error flag.
 * The last test covers the paper size, source and type name lookups used for job information.
 */
#include <gtest/gtest.h>

#include "monitor/app/job_info_view.h"
#include "monitor/app/status_selection.h"
#include "monitor/status_table.h"

namespace kvx::monitor {
namespace {

// One table-driven expectation; the fields after shown have defaults, so most rows give only the
// name, codes, expected code and error flag.
struct Case {
    const char* name;
    std::vector<int> codes;
    int shown;  // -1: no entry picked, the previous row stays
    bool error = false;
    bool printing = false;
    NoticeSwitches switches = {};
    bool dismissed = false;
    Build build = Build::Usb;
};

// Builds switches that differ from a default NoticeSwitches in one member only, chosen by
// pointer-to-member, so each row shows the effect of a single switch.
NoticeSwitches with(int NoticeSwitches::*member, int value) {
    NoticeSwitches s;
    s.*member = value;
    return s;
}

TEST(StatusSelection, PicksByGroupThenPriority) {
    // Worked from the rows: 3009 and 3019 both set error and 3019 wins on priority; 3065, 3066 and
    // 3076 (outside a job) are shown as 6365, 6366 and 6376, each 3300 higher; when a notice is
    // suppressed and nothing else qualifies, row 1 is shown, or 1001 while printing, with error
    // false.
    const Case cases[] = {
        {"priority 21 beats 12", {3009, 3019}, 3019, true},
        {"first group before priorities", {3070, 4}, 4, true},
        {"first of the first group", {5001, 8}, 5001, true},
        {"highest priority", {3016, 3072, 3079}, 3072, true},
        {"first one on ties", {2008, 2007}, 2008, true},
        {"fingerprint failure", {6001, 3010}, 6001, true},
        {"1012 before other notices", {1003, 1012}, 1012},
        {"notices before plain states", {2009, 1003}, 1003},
        {"plain state", {17, 1001, 0}, 1001},
        {"only unknown codes", {7777, 12}, -1},
        {"empty list", {}, -1},
        {"other port turns 3065 into 6365", {3065, 6}, 6365, true},
        {"other port turns 3066 into 6366", {1002, 3066}, 6366, true},
        {"non-genuine toner outside a job", {3076}, 6376, true},
        {"non-genuine toner in a job", {3076}, 3076, true, true},
        {"no printer, CommErr off", {5001}, 1, false, false, with(&NoticeSwitches::commErr, 0)},
        {"no printer, CommErr off, printing", {5001}, 1001, false, true, with(&NoticeSwitches::commErr, 0)},
        {"confirmation error hidden by default", {5002}, 1},
        {"confirmation error shown", {5002}, 5002, true, false, with(&NoticeSwitches::confErr, 1)},
        {"toner low shown until dismissed", {2006}, 2006, true},
        {"toner low dismissed today", {2006}, 1, false, false, {}, true},
        {"toner low always shown with 1", {2006}, 2006, true, false, with(&NoticeSwitches::tonerLow, 1), true},
        {"toner low hidden with 0", {2006}, 1, false, false, with(&NoticeSwitches::tonerLow, 0)},
        {"drum near end hidden", {2007}, 1001, false, true, with(&NoticeSwitches::otherLow, 0)},
        {"WarnErr means nothing to the USB build", {2010}, 2010, true, false, with(&NoticeSwitches::warnErr, 0)},
        {"WarnErr hides paper warnings", {2010}, 1, false, false, with(&NoticeSwitches::warnErr, 0), false,
         Build::Network},
        {"WarnErr never hides 2013", {2013}, 2013, true, false, with(&NoticeSwitches::warnErr, 0), false,
         Build::Network},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionInput input{c.build, c.codes, c.printing, c.switches, c.dismissed};
        Selection selection = selectStatus(input);
        // A negative shown means no row may be picked; the error flag is not checked then, because
        // there is no row to judge.
        if (c.shown < 0) {
            EXPECT_FALSE(selection.row.has_value());
            continue;
        }
        ASSERT_TRUE(selection.row.has_value());
        // row is an index into statusTable(), not a code, so the code is looked up before
        // comparing.
        EXPECT_EQ(statusTable()[*selection.row].code, c.shown);
        EXPECT_EQ(selection.error, c.error);
    }
}

TEST(StatusSelection, NetworkWarnErrGoesOnToTheNextPageForPaperWarnings) {
    NoticeSwitches off = with(&NoticeSwitches::warnErr, 0);
    // goNextPage is true only for the network build with WarnErr at 0 and a paper warning such as
    // 2010 or 3069; 2012, default switches or the USB build leave it false.
    EXPECT_TRUE(selectStatus({Build::Network, {2010}, true, off, false}).goNextPage);
    EXPECT_TRUE(selectStatus({Build::Network, {3069}, true, off, false}).goNextPage);
    EXPECT_FALSE(selectStatus({Build::Network, {2012}, true, off, false}).goNextPage);
    EXPECT_FALSE(selectStatus({Build::Network, {2010}, true, {}, false}).goNextPage);
    EXPECT_FALSE(selectStatus({Build::Usb, {2010}, true, off, false}).goNextPage);
}

TEST(StatusSelection, NotesTonerProblems) {
    // Each listed code next to the plain state 1 marks a toner problem, while 3019, though it is
    // an error, does not.
    for (int code : {2006, 3009, 3030, 3075, 3076, 3077}) {
        EXPECT_TRUE(selectStatus({Build::Usb, {1, code}, false, {}, false}).tonerProblem) << code;
    }
    EXPECT_FALSE(selectStatus({Build::Usb, {1, 3019}, false, {}, false}).tonerProblem);
}

TEST(JobInfoNames, PaperSourceAndTypeNames) {
    const std::pair<int, const char*> papers[] = {{0, "A4"},  {5, "LETTER"}, {6, "Half LETTER"}, {13, "16K"},
                                                  {14, "A6"}, {16, "32K"},   {22, "自定义纸张尺寸"}, {25, "自定义纸张尺寸"},
                                                  {43, "自定义纸张尺寸"}, {-1, "自定义纸张尺寸"}};
    // Indexes without a named size, including -1 and large ones, all fall back to one shared name
    // rather than an empty string.
    for (const auto& [index, name] : papers) EXPECT_EQ(paperSizeName(index), name) << index;
    EXPECT_EQ(paperSourceName(0), "自动");
    EXPECT_EQ(paperSourceName(3), "纸盒3");
    EXPECT_EQ(paperSourceName(4), "手动进纸");
    // Unlike paperSizeName, the source and type lookups return an empty string for an index they
    // do not know.
    EXPECT_EQ(paperSourceName(5), "");
    EXPECT_EQ(paperTypeName(2), "Envelopes");
    EXPECT_EQ(paperTypeName(4), "Cover");
    EXPECT_EQ(paperTypeName(-1), "");
}

}  // namespace
}  // namespace kvx::monitor
