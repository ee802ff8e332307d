/*
 * Maps keyword indexes to the printer's command words. baseKeyword bounds-checks the index and
 * returns the shared word. keyword prepends the profile's command prefix. The kw constants in the
 * header must match positions in this table; for example, kw::kStatus, 52, is "Status?".
 */
#include "monitor/keywords.h"

namespace kvx::monitor {

namespace {

// The table's size is fixed by kKeywordCount (67), and it holds entries 0 to 66. The comments mark
// every fifth index, so inserting a word shifts every index after it.
constexpr std::array<std::string_view, kKeywordCount> kKeywords{
    "RasterObject.Compression",  // 0
    "RasterObject.Width",
    "RasterObject.Height",
    "RasterObject.Planes",
    "RasterObject.BitsPerPixel",
    "RasterObject.Data",         // 5
    "Event=StartOfJob;",
    "Event=EvenPage;",
    "Event=EndOfJob;",
    "Event=EndOfPage;",
    "Event=EndofPlane;",         // 10
    "Event=EvenPage;",
    "Origin.Top",
    "Origin.Left",
    "Resolution",
    "MediaSize",                 // 15
    "MediaType",
    "MediaInputTrayCheck",
    "Copies",
    "Sides",
    "Temp",                      // 20
    "HostName",
    "ExtendArea",
    "IgnorePaper",
    "AutoContinue",
    "NumberOfDots",              // 25
    "SleepMode",
    "CassettePaper",
    "TonerOutError",
    "ResetOPCLevel",
    "FeedOffset",                // 30
    "ScanOffset",
    "UserSetInitial",
    "SER.TotalPages",
    "SER.JamCount",
    "SER.GenuineTonerCount",     // 35
    "SER.NonGenuineTonerCount",
    "SER.TonerLifeCount",
    "SER.OPCLifeCount",
    "EEPROMClear",
    "TEST.MainMotor",            // 40
    "TEST.CheckLSU",
    "TEST.CheckSolenoid",
    "TEST.Fan",
    "TEST.TRControl",
    "TEST.FuserTemp",            // 45
    "OSVersion",
    "Features?",
    "Version?",
    "CancelJob?",
    "LockPrinter?",              // 50
    "UnlockPrinter?",
    "Status?",
    "SER.Features?",
    "CSICValues?",
    "OPCValues?",                // 55
    "Monitor?",
    "USBInfo?",
    "MismatchPageAdd?",
    "MismatchPageDelete?",
    "ContinuePrint?",            // 60
    "GoNextPage?",
    "RetryCurrentPage?",
    "Windows",
    "Collate",
    "PageOrder",                 // 65
    "StatusID",
};

}  // namespace

std::string_view baseKeyword(int index) {
    // A negative index or one of 67 or more gives an empty view rather than reading past the
    // table.
    if (index < 0 || static_cast<std::size_t>(index) >= kKeywords.size()) return {};
    return kKeywords[static_cast<std::size_t>(index)];
}

std::string keyword(const BuildProfile& profile, int index) {
    std::string_view word = baseKeyword(index);
    // An out-of-range index gives an empty string, so the prefix is never sent on its own.
    if (word.empty()) return {};
    // For example, with prefix "NET." and index 52 the result is "NET.Status?".
    return std::string(profile.commandPrefix) + std::string(word);
}

}  // namespace kvx::monitor
