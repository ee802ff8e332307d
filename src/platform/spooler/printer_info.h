// What the spooler tells about an installed printer through its handle.
#pragma once

#include <optional>
#include <string>

#include "platform/com/types.h"

namespace kvx::platform::spooler {

// The port of the printer behind `printer` (GetPrinterW level 5), or nullopt when the handle
// is not an open printer or the printer's record cannot be read.
std::optional<std::u16string> GetPrinterPortName(HANDLE printer);

}  // namespace kvx::platform::spooler
