// The consumables notices: the day record of [DRVSET], the toner-near-end warning that
// the operator may dismiss for the day, and the opening of the supplies-ordering page.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/shell/program_start.h"

namespace kvx::monitor {

struct LocalDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

// Today's local date; tests give a fixed one.
using DateSource = std::function<LocalDate()>;
LocalDate hostLocalDate();

// At window start: a new date rewrites the day record and clears the day's toner-low and
// order flags. True when the record was rewritten.
bool runDayCheck(std::string_view sharedStateFile, const LocalDate& today);

bool tonerLowDismissedToday(std::string_view sharedStateFile);
// Marks the toner-near-end warning dismissed for today (unless it already is).
void dismissTonerLow(std::string_view sharedStateFile);
bool orderPageOpenedToday(std::string_view sharedStateFile);
void markOrderPageOpened(std::string_view sharedStateFile);

// The command line that opens `address` in the machine's browser: Internet Explorer by its
// App Paths entry, else Netscape's, else Internet Explorer's usual place.
std::string suppliesPageCommandLine(std::string_view address);

// Starts the browser on the supplies page; true when it was started.
bool openSuppliesPage(std::string_view address, platform::shell::ProgramStarter& starter);

}  // namespace kvx::monitor
