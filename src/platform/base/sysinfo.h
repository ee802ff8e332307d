// Facts about the machine and the session that the components record.
#pragma once

#include <ctime>
#include <string>

namespace kvx::platform {

// The computer name (host name), upper-cased as the platform reports it.
std::string computerName();
// The name of the user running this process.
std::string userName();
// Local time now, broken down (tm_year is years since 1900, as in <ctime>).
std::tm localTimeNow();

}  // namespace kvx::platform
