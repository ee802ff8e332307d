// Which status the monitor shows: the codes of one update (the printer's reply, or the
// single code the monitor chose itself) go through context replacement and the notice
// switches, then one entry is picked by group and priority.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "common/build_profile.h"

namespace kvx::monitor {

// The [DRVDRV] notice switches with their defaults.
struct NoticeSwitches {
    int commErr = 1;
    int confErr = 0;
    int tonerLow = 2;
    int otherLow = 1;
    int warnErr = 1;  // the network build's only
    int orderOnline = 1;
    int otherErrors = 1;
};

struct SelectionInput {
    Build build = Build::Usb;
    std::vector<int> codes;  // the status list, in reply order
    bool printing = false;
    NoticeSwitches switches;
    bool tonerLowDismissedToday = false;
};

struct Selection {
    // The status-table row picked; std::nullopt: no entry qualified and the previous row
    // stays.
    std::optional<std::size_t> row;
    bool error = false;         // picked from the error group or by priority
    bool tonerProblem = false;  // some entry was a toner problem
    // Network build: a paper warning was hidden by WarnErr, so the job goes on to the next
    // page.
    bool goNextPage = false;
    std::vector<int> codes;  // the list after replacement and the switches
};

Selection selectStatus(const SelectionInput& input);

// Whether `code` is hidden by the notice switches (not counting the network WarnErr rule).
bool hiddenByNoticeSwitch(int code, const NoticeSwitches& switches, bool tonerLowDismissedToday);

}  // namespace kvx::monitor
