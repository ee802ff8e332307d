// The removal operations of CPrintDriver are built with the removal; until then they
// answer ERROR_CALL_NOT_IMPLEMENTED and change nothing.
#include "installer/print_driver.h"

namespace kvx::installer {

namespace {
constexpr std::uint32_t kNotBuilt = 120;  // ERROR_CALL_NOT_IMPLEMENTED
}

std::uint32_t CPrintDriver::RemoveLocal() { return kNotBuilt; }
std::uint32_t CPrintDriver::DisconnectLocal() { return kNotBuilt; }
std::uint32_t CPrintDriver::RemoveNetwork() { return kNotBuilt; }
std::uint32_t CPrintDriver::DisconnectNetwork() { return kNotBuilt; }

}  // namespace kvx::installer
