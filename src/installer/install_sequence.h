// The install of one build, as the install run calls it once per selected build.
#pragma once

#include <cstdint>

#include "installer/print_driver.h"

namespace kvx::installer {

// The whole install of `build` (0 USB, 1 network) through `driver`: 0, 65535 (Windows not
// accepted), 61166 (no USB port of the printer), 57344 (no print-log folder chosen) or a
// platform error code.
std::uint32_t InstallPrintDriver(CPrintDriver& driver, int build);

}  // namespace kvx::installer
