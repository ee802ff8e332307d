// The printer's command words, addressed by index. Indexes 0 to 25 are the names of the
// job stream; the rest are the monitor's queries, settings and actions.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/build_profile.h"

namespace kvx::monitor {

inline constexpr std::size_t kKeywordCount = 67;

namespace kw {
inline constexpr int kHostName = 21;
inline constexpr int kSleepMode = 26;
inline constexpr int kOSVersion = 46;
inline constexpr int kFeatures = 47;
inline constexpr int kVersion = 48;
inline constexpr int kCancelJob = 49;
inline constexpr int kStatus = 52;
inline constexpr int kSerFeatures = 53;
inline constexpr int kCsicValues = 54;
inline constexpr int kOpcValues = 55;
inline constexpr int kUsbInfo = 57;
inline constexpr int kMismatchPageAdd = 58;
inline constexpr int kMismatchPageDelete = 59;
inline constexpr int kContinuePrint = 60;
inline constexpr int kGoNextPage = 61;
inline constexpr int kRetryCurrentPage = 62;
inline constexpr int kWindows = 63;
}  // namespace kw

// The word as both builds share it ("Status?").
std::string_view baseKeyword(int index);

// The word as `profile` sends it: the network build puts "NET." before every word.
// Empty for an index outside the table.
std::string keyword(const BuildProfile& profile, int index);

}  // namespace kvx::monitor
