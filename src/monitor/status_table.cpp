/*
 * Holds the fixed table that maps each status code to its class, its notice switch, its window
 * buttons and its message key, and answers lookups against it along with questions about a parsed
 * reply. Lookups scan the rows in order, take the first match and fall back to row 48 for any code
 * that is not listed. The reply helpers look only at each record's code: whether the printer took
 * a command, whether it is free, and whether any record carries a code from the hard-error set.
 */
#include "monitor/status_table.h"

#include <algorithm>
#include <array>

namespace kvx::monitor {

namespace {

using C = StatusClass;
using N = NoticeSwitch;
// These are short names for the button bits, so that each row fits on one line. A row's buttons
// are these bits ORed together, so B1426 | B1427 is 4 | 8 = 12. In the table, each row that offers
// 1424 or 1425 also offers 1426 and never 1427.
constexpr std::uint8_t B1424 = kButtonContinue1424;
constexpr std::uint8_t B1425 = kButtonContinue1425;
constexpr std::uint8_t B1426 = kButtonCancel1426;
// Close alone appears on the ready, busy and power-save rows, and it is the only button of the
// communication and confirmation rows 66 to 68.
constexpr std::uint8_t B1427 = kButtonClose1427;

// Row order matters: lookups take the first row of a code (8 has two rows), and row 48
// stands for every code that is not listed.
constexpr std::array<StatusRow, kStatusRowCount> kRows{{
    {0, C::None, N::None, B1427, "V_READY"},  // 0
    {1, C::None, N::None, B1427, "V_READY"},  // 1
    {3, C::None, N::None, B1427, "V_READY"},  // 2
    {8, C::None, N::None, B1427, "V_READY"},  // 3
    {16, C::None, N::None, B1427, "V_READY"},  // 4
    {17, C::None, N::None, B1427, "V_READY"},  // 5
    {2, C::None, N::None, B1426 | B1427, "V_PRINTING"},  // 6
    {4, C::None, N::None, B1426 | B1427, "V_CANCEL"},  // 7
    {5, C::None, N::None, B1426 | B1427, "V_PRINTING"},  // 8
    {9, C::None, N::None, B1426 | B1427, "V_PRINTING"},  // 9
    {1001, C::None, N::None, B1426 | B1427, "V_PRINTING"},  // 10
    {1005, C::None, N::None, B1426 | B1427, "V_PRINTING"},  // 11
    {1010, C::None, N::None, B1427, "V_PRINTER_BUSY"},  // 12
    {1011, C::None, N::None, B1427, "V_PRINTER_BUSY"},  // 13
    {1012, C::Warning, N::None, B1427, "V_INSTALL_TONER"},  // 14
    {1003, C::None, N::None, B1426 | B1427, "V_WARMINGUP"},  // 15
    {2009, C::None, N::None, B1427, "V_POWER_SAVE"},  // 16
    {6, C::None, N::None, B1427, "V_PRT_OTHER_PORT"},  // 17
    {1002, C::None, N::None, B1427, "V_PRT_OTHER_PORT"},  // 18
    {2010, C::Warning, N::WarnErr, B1426 | B1427, "V_INCOR_PAPER_WR"},  // 19
    {3069, C::Warning, N::WarnErr, B1426 | B1427, "V_SIZE_SET_ERR"},  // 20
    {2012, C::Warning, N::WarnErr, B1426 | B1427, "V_NOT_ALL_PRINT"},  // 21
    {2006, C::Warning, N::TonerLow, B1426 | B1427, "V_N_END_TONER"},  // 22
    {2007, C::Warning, N::OtherLow, B1426 | B1427, "V_N_END_OPC"},  // 23
    {2011, C::Warning, N::None, B1426 | B1427, "V_N_GENUINE_INST"},  // 24
    {3038, C::Error, N::None, B1424 | B1426, "V_NO_MEMORY"},  // 25
    {6338, C::Error, N::None, B1425 | B1426, "V_NO_MEMORY"},  // 26
    {2008, C::Error, N::None, B1424 | B1426, "V_SIZE_TYPE_ERR"},  // 27
    {3026, C::Error, N::None, B1424 | B1426, "V_SIZE_SET_ERR"},  // 28
    {3016, C::Error, N::None, B1424 | B1426, "V_INCORRECT_MEDI"},  // 29
    {3004, C::Error, N::None, B1426 | B1427, "V_COVER_OPEN"},  // 30
    {3070, C::Error, N::None, B1426 | B1427, "V_JAM_PRINT"},  // 31
    {3071, C::Error, N::None, B1426 | B1427, "V_JAM_PRINT_002"},  // 32
    {3072, C::Error, N::None, B1426 | B1427, "V_JAM_PRINT_003"},  // 33
    {3019, C::Error, N::None, B1424 | B1426, "V_FEED_JAM"},  // 34
    {3020, C::Error, N::None, B1426, "V_FEED_JAM_PAP"},  // 35
    {6320, C::Error, N::None, B1427, "V_FEED_JAM_PAP"},  // 36
    {3025, C::Error, N::None, B1426 | B1427, "V_JAM_OUTPUT"},  // 37
    {3078, C::Error, N::None, B1425 | B1426, "V_CST_N_PAPER"},  // 38
    {3079, C::Error, N::None, B1426, "V_MAN_N_PAPER"},  // 39
    {6379, C::Error, N::None, B1425 | B1426, "V_AUTO_N_PAPER"},  // 40
    {5012, C::Error, N::None, B1426 | B1427, "V_OUTPUT_C_OPEN"},  // 41
    {3009, C::Error, N::None, B1426 | B1427, "V_TONER_OUT_ERR"},  // 42
    {3010, C::Error, N::None, B1426 | B1427, "V_DRUM_END"},  // 43
    {3030, C::Error, N::None, B1426 | B1427, "V_NO_CARTRIGE"},  // 44
    {3075, C::Error, N::None, B1426 | B1427, "V_TONER_ID_ERR"},  // 45
    {3077, C::Error, N::None, B1426 | B1427, "V_TONER_RW_ERR"},  // 46
    {3076, C::Error, N::None, B1424 | B1426, "V_NGENUINE_TONER"},  // 47
    {6376, C::Error, N::None, B1427, "V_NGENUINE_TONER"},  // 48
    {4002, C::Error, N::None, B1426 | B1427, "V_LSU_ERROR_001"},  // 49
    {3171, C::Error, N::None, B1426 | B1427, "V_BLSU_ERROR_002"},  // 50
    {3172, C::Error, N::None, B1426 | B1427, "V_BLSU_ERROR_001"},  // 51
    {3173, C::Error, N::None, B1426 | B1427, "V_KLSU_ERROR_002"},  // 52
    {3174, C::Error, N::None, B1426 | B1427, "V_KLSU_ERROR_001"},  // 53
    {3073, C::Error, N::None, B1426 | B1427, "V_TEMP_ERROR_001"},  // 54
    {3074, C::Error, N::None, B1426 | B1427, "V_TEMP_ERROR_002"},  // 55
    {3063, C::Error, N::None, B1426 | B1427, "V_LETTLE_ERROR"},  // 56
    {3065, C::Error, N::None, B1426 | B1427, "V_PRT_INTERRUPTING"},  // 57
    {3066, C::Error, N::None, B1426 | B1427, "V_PRT_INTERRUPT"},  // 58
    {3068, C::Error, N::None, B1426 | B1427, "V_PRT_INTERRUPTING"},  // 59
    {5013, C::Warning, N::None, B1427, "V_ERR_OTHER_PC"},  // 60
    {5014, C::Warning, N::None, B1427, "V_ERR_OTHER_PORT"},  // 61
    {6006, C::None, N::None, B1426 | B1427, "V_PRINTING"},  // 62
    {6102, C::None, N::None, B1426 | B1427, "V_PRINTING"},  // 63
    {6365, C::Error, N::None, B1427, "V_UNKNOWN_ERROR"},  // 64
    {6366, C::Error, N::None, B1427, "V_UNKNOWN_ERROR"},  // 65
    {5001, C::Error, N::CommErr, B1427, "V_COMM_ERROR"},  // 66
    {8, C::Error, N::CommErr, B1427, "V_COMM_ERROR"},  // 67
    {5002, C::Error, N::ConfErr, B1427, "V_S_CONFIRM_ERR"},  // 68
    {5003, C::Error, N::None, B1427, "V_DIFF_DEVICE"},  // 69
    {5004, C::None, N::None, B1427, "V_SEARCHING"},  // 70
    {1013, C::None, N::None, B1427, "V_TEST_MODE"},  // 71
    {4001, C::Error, N::None, B1427, "V_TEST_MODE_ERR"},  // 72
    {2013, C::Warning, N::WarnErr, B1426 | B1427, "V_C1NOT_IN_PL"},  // 73
    {2014, C::Warning, N::WarnErr, B1426 | B1427, "V_C2NOT_IN_PL"},  // 74
    {2015, C::Warning, N::WarnErr, B1426 | B1427, "V_C3NOT_IN_PL"},  // 75
    {2016, C::Warning, N::WarnErr, B1426 | B1427, "V_RTNOT_IN_PL"},  // 76
    {3080, C::Error, N::None, B1425 | B1426, "V_CST1_N_PA"},  // 77
    {3081, C::Error, N::None, B1425 | B1426, "V_CST2_N_PA"},  // 78
    {3082, C::Error, N::None, B1425 | B1426, "V_CST3_N_PA"},  // 79
    {3083, C::Error, N::None, B1424 | B1426, "V_C1_FEED_JAM"},  // 80
    {3084, C::Error, N::None, B1424 | B1426, "V_C2_FEED_JAM"},  // 81
    {3085, C::Error, N::None, B1424 | B1426, "V_C3_FEED_JAM"},  // 82
    {3017, C::Error, N::None, B1426 | B1427, "V_GET_JAM_PAP"},  // 83
    {3018, C::Error, N::None, B1426, "V_FEED_JAM_PA"},  // 84
    {6318, C::Error, N::None, B1427, "V_FEED_JAM_PA"},  // 85
    {6000, C::None, N::None, B1427, "V_FINGER_OK"},  // 86
    {6001, C::Error, N::None, B1427, "V_FINGER_FAIL"},  // 87
    {6002, C::None, N::None, B1427, "V_FINGER_NEEDSWEEP"},  // 88
    {6018, C::Error, N::None, B1426 | B1427, "V_FINGER_ERRORIDENTIFY"},  // 89
    {6019, C::Error, N::None, B1426 | B1427, "V_FINGER_TEMPLATEEMPTY"},  // 90
    {6020, C::Error, N::None, B1426 | B1427, "V_FINGER_TEMPLATENOTEMPTY"},  // 91
    {6021, C::Error, N::None, B1426 | B1427, "V_FINGER_ALLTEMPLATEEMPTY"},  // 92
    {6022, C::Error, N::None, B1426 | B1427, "V_FINGER_EMPTYIDNOEXIST"},  // 93
    {6025, C::Error, N::None, B1426 | B1427, "V_FINGER_DUPLICATIONID"},  // 94
    {6033, C::Error, N::None, B1426 | B1427, "V_FINGER_BADQUALITY"},  // 95
    {6035, C::Error, N::None, B1426 | B1427, "V_FINGER_TIMEOUT"},  // 96
    {6065, C::Error, N::None, B1426 | B1427, "V_FINGER_FPCANCEL"},  // 97
    {6096, C::Error, N::None, B1426 | B1427, "V_FINGER_INVALIDTEMPNO"},  // 98
    {6176, C::None, N::None, B1426 | B1427, "V_FINGER_IDENTIFYSUCCESS"},  // 99
    {6177, C::None, N::None, B1426 | B1427, "V_FINGER_REGISTERSUCCESS"},  // 100
    {6017, C::None, N::None, B1426 | B1427, "V_FINGER_REGISTERFAIL"},  // 101
    {6178, C::None, N::None, B1426 | B1427, "V_FINGER_DELETESINGLESUCCESS"},  // 102
    {6179, C::None, N::None, B1426 | B1427, "V_FINGER_DELETEALLSUCCESS"},  // 103
    {6112, C::Error, N::None, B1426 | B1427, "V_FINGER_DELETEFAIL"},  // 104
    {6244, C::None, N::None, B1427, "V_FINGER_NEEDRELEASE"},  // 105
    {6245, C::Error, N::None, B1426 | B1427, "V_FINGER_UARTERROR"},  // 106
}};

}  // namespace

// A fixed-size view of all 107 rows in table order. It includes the second row of code 8, which
// lookups by code never return.
std::span<const StatusRow, kStatusRowCount> statusTable() { return kRows; }

// A linear search in which the first match wins. statusRowIndex(3030) is 44, and statusRowIndex(8)
// is 3, the ready row, not row 67. An unlisted code such as 7777 gives 48, the row of code 6376,
// with class Error and only the close button.
std::size_t statusRowIndex(int code) {
    auto it = std::find_if(kRows.begin(), kRows.end(), [code](const StatusRow& row) { return row.code == code; });
    // The iterator distance is the row index itself, so the result always lies in 0 to 106.
    return it == kRows.end() ? kUnknownStatusRow : static_cast<std::size_t>(it - kRows.begin());
}

// Returns a reference into the static table that stays valid for the whole program. An unlisted
// code yields the row of code 6376.
const StatusRow& statusRow(int code) { return kRows[statusRowIndex(code)]; }

// Four groups count as hard errors: 3030, the range 3039 to 3064, the range 3171 to 3174, and
// 4000. Of the table's codes this covers 3030, 3063 and 3171 to 3174. Code 4000 and the other
// codes in the range have no row, so they are shown with the unknown row.
bool isHardErrorCode(int code) {
    return code == 3030 || (code >= 3039 && code <= 3064) || (code >= 3171 && code <= 3174) || code == 4000;
}

// A matching record may sit at any position. An empty reply (count 0) is never accepted.
bool isAccepted(const ReplyList& reply) {
    return std::any_of(reply.begin(), reply.end(), [](const ReplyEntry& e) { return e.code == 20 || e.code == 21; });
}

// Order decides the answer. For codes 5 then 1001 the result is true, because 5 comes first; for
// 1001 then 5 it is false. A reply with none of these codes is not free.
bool isPrinterFree(const ReplyList& reply) {
    for (const auto& entry : reply) {
        if (entry.code == 1001) return false;
        // Code 19 counts as free here but has no row in the table.
        if (entry.code == 1 || entry.code == 3 || entry.code == 4 || entry.code == 5 || entry.code == 19) return true;
    }
    return false;
}

// An empty reply never has a hard error.
bool hasHardError(const ReplyList& reply) {
    return std::any_of(reply.begin(), reply.end(), [](const ReplyEntry& e) { return isHardErrorCode(e.code); });
}

}  // namespace kvx::monitor
