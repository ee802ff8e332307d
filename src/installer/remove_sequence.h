// The removal of one build, as the removal run and the clean-up after a failed install
// call it.
#pragma once

#include <cstdint>

#include "installer/print_driver.h"

namespace kvx::installer {

// The whole removal of `build` (0 USB, 1 network) through `driver`: printers, driver,
// monitor, files and (network build) the port. 0, or the error code of the first stage
// that failed; the later stages are then left undone.
std::uint32_t RemovePrintDriver(CPrintDriver& driver, int build);

}  // namespace kvx::installer
