/*
 * Keeps one error code per thread, starting at success, so that threads never see each other's
 * failures.
 */
#include "platform/base/last_error.h"

namespace kvx::platform {

namespace {
thread_local std::uint32_t tLastError = ERROR_SUCCESS_CODE;
}

void setLastError(std::uint32_t code) { tLastError = code; }

std::uint32_t lastError() { return tLastError; }

}  // namespace kvx::platform
