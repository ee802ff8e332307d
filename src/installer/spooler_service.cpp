// Stopping and starting the spooler service, as the install does around its changes.
#include <algorithm>
#include <chrono>

#include "installer/print_driver.h"
#include "platform/process/services.h"
#include "platform/ui/message_pump.h"

namespace kvx::installer {

namespace services = platform::services;
using std::chrono::milliseconds;

namespace {

// Reading the time and sleeping both go through the wait clock of the message pump.
milliseconds now() { return platform::ui::waitClock().now(); }

void sleepFor(std::uint32_t ms) { platform::ui::sleepOnWaitClock(ms); }

// The limit is measured from the start of StopSpoolerService. The service and all its dependents
// share it, rather than each getting its own 30 s.
constexpr milliseconds kStopLimit{30'000};

// Sends the stop control and polls, sleeping the wait hint between looks, until the service
// is stopped or the call's overall limit has passed.
void stopAndWait(services::Service& service, milliseconds startedAt) {
    services::ServiceStatus status;
    // A service whose status cannot be read, or that is already stopped, is left alone.
    if (!service.queryStatus(&status) || status.currentState == services::SERVICE_STOPPED) return;
    if (!service.control(services::SERVICE_CONTROL_STOP, &status)) return;
    while (status.currentState != services::SERVICE_STOPPED) {
        // The sleep is the service's own wait hint. A failed status query, or passing the limit,
        // ends the wait silently.
        sleepFor(status.waitHint);
        if (!service.queryStatus(&status)) return;
        if (now() - startedAt > kStopLimit) return;
    }
}

}  // namespace

void StartSpoolerService(std::string_view name) {
    auto manager = services::ServiceManager::open(services::SC_MANAGER_ALL_ACCESS);
    if (!manager) return;
    auto service = manager->openService(name, services::SERVICE_ALL_ACCESS);
    if (!service) return;
    // The start type is set to automatic before the start, and that change's result is not
    // checked.
    service->changeStartType(services::SERVICE_AUTO_START);
    if (!service->start()) return;
    services::ServiceStatus status;
    if (!service->queryStatus(&status)) return;
    milliseconds lastProgress = now();
    std::uint32_t checkPoint = status.checkPoint;
    while (status.currentState == services::SERVICE_START_PENDING) {
        // The sleep is a tenth of the wait hint, kept between 1000 and 10000. A hint of 2000 gives
        // 200, raised to 1000; a hint of 30000 gives 3000.
        sleepFor(std::clamp<std::uint32_t>(status.waitHint / 10, 1000, 10'000));
        if (!service->queryStatus(&status)) return;
        // A rising checkpoint counts as progress and restarts the timing.
        if (status.checkPoint > checkPoint) {
            checkPoint = status.checkPoint;
            lastProgress = now();
        } else if (now() - lastProgress > milliseconds(status.waitHint)) {
            return;  // no progress for longer than the service promised
        }
    }
}

void StopSpoolerService(std::string_view name) {
    const milliseconds startedAt = now();
    auto manager = services::ServiceManager::open(services::SC_MANAGER_ALL_ACCESS);
    if (!manager) return;
    auto service = manager->openService(
        name, services::SERVICE_STOP | services::SERVICE_ENUMERATE_DEPENDENTS | services::SERVICE_QUERY_STATUS);
    if (!service) return;
    services::ServiceStatus status;
    if (!service->queryStatus(&status) || status.currentState == services::SERVICE_STOPPED) return;
    // Active dependents are stopped first, because the service control manager refuses to stop a
    // service with running dependents. A dependent that cannot be opened is skipped.
    if (auto dependents = service->enumDependents(services::SERVICE_ACTIVE)) {
        for (const auto& [dependentName, dependentStatus] : *dependents) {
            auto dependent =
                manager->openService(dependentName, services::SERVICE_STOP | services::SERVICE_QUERY_STATUS);
            if (dependent) stopAndWait(*dependent, startedAt);
        }
    }
    stopAndWait(*service, startedAt);
}

}  // namespace kvx::installer
