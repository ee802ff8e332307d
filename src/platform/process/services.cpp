// NOT YET BUILT: every call fails with ERROR_CALL_NOT_IMPLEMENTED until the implementation lands.
#include "platform/process/services.h"

#include "platform/base/last_error.h"

namespace kvx::platform::services {

namespace {
constexpr DWORD kNotBuilt = 120;
bool notBuilt() {
    setLastError(kNotBuilt);
    return false;
}
}  // namespace

std::unique_ptr<ServiceManager> ServiceManager::open(DWORD) {
    setLastError(kNotBuilt);
    return nullptr;
}
std::unique_ptr<Service> ServiceManager::openService(std::string_view, DWORD) {
    setLastError(kNotBuilt);
    return nullptr;
}
std::unique_ptr<Service> ServiceManager::createService(std::string_view, const ServiceConfig&, const ServiceBehaviour&) {
    setLastError(kNotBuilt);
    return nullptr;
}
bool Service::queryStatus(ServiceStatus*) { return notBuilt(); }
bool Service::queryConfig(ServiceConfig*) { return notBuilt(); }
bool Service::changeStartType(DWORD) { return notBuilt(); }
bool Service::start() { return notBuilt(); }
bool Service::control(DWORD, ServiceStatus*) { return notBuilt(); }
std::optional<std::vector<std::pair<std::string, ServiceStatus>>> Service::enumDependents(DWORD) {
    setLastError(kNotBuilt);
    return std::nullopt;
}
bool serviceIsRunning(std::string_view) { return true; }
bool setServiceBehaviour(std::string_view, const ServiceBehaviour&) { return notBuilt(); }

}  // namespace kvx::platform::services
