/*
 * Decides which status-table row the monitor shows for one list of status codes. selectStatus
 * first rewrites each code. Context replacement comes first, and then the notice switches or the
 * network WarnErr rule may turn it into the ready or printing code. It then sets the toner flag
 * and picks one code. It takes the first first-group error in list order. Failing that, it takes
 * the highest priority, with the earliest code winning a tie. After that come code 1012, then a
 * notice code, then a plain state. When nothing qualifies, the row stays empty.
 */
#include "monitor/app/status_selection.h"

#include <algorithm>
#include <initializer_list>

#include "monitor/status_table.h"

namespace kvx::monitor {

namespace {

// The codes hidden entries become: ready outside a job, printing during one.
constexpr int kReady = 1;
constexpr int kPrinting = 1001;

bool among(int code, std::initializer_list<int> codes) { return std::find(codes.begin(), codes.end(), code) != codes.end(); }
bool within(int code, int first, int last) { return code >= first && code <= last; }

// These errors win over every priority and are chosen by list position, not by rank.
bool isFirstGroupError(int code) {
    return among(code, {4, 8, 3000, 3068, 3073, 3074, 6365, 6366}) || within(code, 3063, 3066) ||
           within(code, 3171, 3174) || within(code, 4000, 4002) || within(code, 5001, 5003);
}

// 0 for codes without a priority.
int priorityOf(int code) {
    // Checked top-down, with inclusive ranges: 3071 gives 31, 6019 gives 26, and 3069 gives 3.
    if (within(code, 3070, 3072)) return 31;
    if (among(code, {2007, 2008, 2010, 2011})) return 30;
    if (code == 3080) return 29;
    if (code == 3081) return 28;
    if (code == 3082) return 27;
    if (among(code, {6001, 6025, 6033, 6035, 6065, 6096, 6112, 6245}) || within(code, 6017, 6022)) return 26;
    if (among(code, {3000, 4000, 6365, 6366}) || within(code, 3063, 3066)) return 25;
    if (among(code, {8, 4001}) || within(code, 5001, 5003)) return 24;
    if (among(code, {4, 3073, 3074, 4002}) || within(code, 3171, 3174)) return 23;
    if (code == 3017) return 22;
    if (among(code, {3019}) || within(code, 3083, 3085)) return 21;
    if (among(code, {3018, 3020, 6318, 6320})) return 20;
    if (code == 3025) return 19;
    if (code == 3078) return 18;
    if (among(code, {3079, 6379})) return 17;
    if (code == 3030) return 16;
    if (code == 3075) return 15;
    if (among(code, {3076, 6376})) return 14;
    if (code == 3077) return 13;
    if (code == 3009) return 12;
    if (code == 3010) return 11;
    if (within(code, 2013, 2016) || code == 3004) return 10;
    if (code == 5012) return 9;
    if (code == 3026) return 8;
    if (code == 3016) return 7;
    if (among(code, {3068, 6368})) return 5;
    if (code == 3069) return 3;
    if (among(code, {2006, 2012})) return 2;
    if (among(code, {3038, 6338})) return 1;
    return 0;
}

bool isNoticeCode(int code) { return among(code, {1003, 1005, 2006, 2007, 2011, 5013, 5014}); }

bool isPlainState(int code) {
    return within(code, 0, 6) || among(code, {9, 10, 20, 21, 1001, 1002, 1010, 1011, 1013, 2009, 5004, 6000, 6002, 6006,
                                             6102, 6244}) ||
           within(code, 6176, 6179);
}

}  // namespace

// TonerLow 0 always hides and 1 never hides. TonerLow 2 hides only once the warning was dismissed
// today. WarnErr and untagged rows are never hidden here; the final return covers values outside
// the enum.
bool hiddenByNoticeSwitch(int code, const NoticeSwitches& switches, bool tonerLowDismissedToday) {
    switch (statusRow(code).notice) {
        case NoticeSwitch::CommErr: return switches.commErr == 0;
        case NoticeSwitch::ConfErr: return switches.confErr == 0;
        case NoticeSwitch::TonerLow: return switches.tonerLow == 0 || (switches.tonerLow == 2 && tonerLowDismissedToday);
        case NoticeSwitch::OtherLow: return switches.otherLow == 0;
        case NoticeSwitch::WarnErr:
        case NoticeSwitch::None: return false;
    }
    return false;
}

Selection selectStatus(const SelectionInput& input) {
    Selection out;
    const int hiddenAs = input.printing ? kPrinting : kReady;
    // The test covers the whole input list, so a 6 or 1002 anywhere also rewrites interruption
    // codes that come before it.
    const bool otherPort = std::any_of(input.codes.begin(), input.codes.end(), [](int c) { return c == 6 || c == 1002; });
    for (int code : input.codes) {
        // Context: interruptions by another port's job, a toner complaint outside a job.
        if (otherPort && code == 3065) code = 6365;
        if (otherPort && code == 3066) code = 6366;
        if (!input.printing && code == 3076) code = 6376;
        // Context replacement comes first, so the switches judge the rewritten code, 6365 rather
        // than 3065.
        if (hiddenByNoticeSwitch(code, input.switches, input.tonerLowDismissedToday)) {
            code = hiddenAs;
        } else if (input.build == Build::Network && input.switches.warnErr == 0 && among(code, {2010, 3069, 2012})) {
            if (code != 2012) out.goNextPage = true;
            code = hiddenAs;
        }
        // Every entry is kept, so out.codes has the input's length and order.
        out.codes.push_back(code);
    }
    const auto& codes = out.codes;
    // This runs after hiding, so a toner code turned into 1 or 1001 does not count.
    out.tonerProblem = std::any_of(codes.begin(), codes.end(),
                                   [](int c) { return among(c, {2006, 3009, 3030, 3075, 3076, 3077, 6376}); });

    auto pick = [&](auto&& test) -> std::optional<int> {
        auto it = std::find_if(codes.begin(), codes.end(), test);
        if (it == codes.end()) return std::nullopt;
        return *it;
    };
    // For example, with {3010, 8}, 8 is a first-group error and is chosen. With {3010, 3009},
    // priorities 11 and 12 make 3009 the choice.
    std::optional<int> chosen = pick(isFirstGroupError);
    if (chosen) {
        out.error = true;
    } else {
        int best = 0;
        for (int code : codes) {
            int priority = priorityOf(code);
            // Strict comparison: of two codes with equal priority, the earlier one stays. Priority
            // 0 never selects.
            if (priority > best) {
                best = priority;
                chosen = code;
            }
        }
        if (chosen) {
            out.error = true;
        } else {
            // Non-error fallbacks, each taking the first matching code in list order.
            chosen = pick([](int c) { return c == 1012; });
            if (!chosen) chosen = pick(isNoticeCode);
            if (!chosen) chosen = pick(isPlainState);
        }
    }
    // An empty row tells the caller to keep the previous one.
    if (chosen) out.row = statusRowIndex(*chosen);
    return out;
}

}  // namespace kvx::monitor
