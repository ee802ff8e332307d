// The service control manager: services with a state, a start type, a wait hint, a
// checkpoint and dependencies, kept in the machine root (<root>/.kvx/services.ini) and
// shared by every process of it. A root knows the "Spooler" service (automatic, running)
// until someone changes it; the spooler's calls refuse to work while it is not running
// (platform/spooler/spooler.h, RPC_S_SERVER_UNAVAILABLE).
//
// Nothing runs behind a service: a start or a stop moves it into the pending state, and
// each status query then advances its checkpoint by one until, after the number of queries
// its behaviour says, it reaches the new state. A behaviour can also make it hang (the
// checkpoint stops moving), so callers' pending loops and limits can be tested without a
// clock.
//
// Calls return true on success; on failure false with the platform's error code as the
// thread's last error (platform/base/last_error.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::platform::services {

using DWORD = std::uint32_t;

inline constexpr std::string_view kSpoolerService = "Spooler";

// Service states (SERVICE_*).
inline constexpr DWORD SERVICE_STOPPED = 1;
inline constexpr DWORD SERVICE_START_PENDING = 2;
inline constexpr DWORD SERVICE_STOP_PENDING = 3;
inline constexpr DWORD SERVICE_RUNNING = 4;

// Start types.
inline constexpr DWORD SERVICE_AUTO_START = 2;
inline constexpr DWORD SERVICE_DEMAND_START = 3;
inline constexpr DWORD SERVICE_DISABLED = 4;
inline constexpr DWORD SERVICE_NO_CHANGE = 0xFFFFFFFF;

// Rights.
inline constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
inline constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;
inline constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
inline constexpr DWORD SERVICE_CHANGE_CONFIG = 0x0002;
inline constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
inline constexpr DWORD SERVICE_ENUMERATE_DEPENDENTS = 0x0008;
inline constexpr DWORD SERVICE_START = 0x0010;
inline constexpr DWORD SERVICE_STOP = 0x0020;
inline constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;

// Controls and enumeration states.
inline constexpr DWORD SERVICE_CONTROL_STOP = 1;
inline constexpr DWORD SERVICE_ACTIVE = 1;
inline constexpr DWORD SERVICE_INACTIVE = 2;
inline constexpr DWORD SERVICE_STATE_ALL = 3;

// Error codes.
inline constexpr DWORD ERROR_ACCESS_DENIED_CODE = 5;
inline constexpr DWORD ERROR_INVALID_PARAMETER_CODE = 87;
inline constexpr DWORD ERROR_DEPENDENT_SERVICES_RUNNING = 1051;
inline constexpr DWORD ERROR_INVALID_SERVICE_CONTROL = 1052;
inline constexpr DWORD ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
inline constexpr DWORD ERROR_SERVICE_ALREADY_RUNNING = 1056;
inline constexpr DWORD ERROR_SERVICE_DISABLED = 1058;
inline constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
inline constexpr DWORD ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
inline constexpr DWORD ERROR_SERVICE_NOT_ACTIVE = 1062;
inline constexpr DWORD ERROR_SERVICE_EXISTS = 1073;
inline constexpr DWORD RPC_S_SERVER_UNAVAILABLE = 1722;

// SERVICE_STATUS (the members used).
struct ServiceStatus {
    DWORD currentState = SERVICE_STOPPED;
    DWORD checkPoint = 0;
    DWORD waitHint = 0;
    DWORD win32ExitCode = 0;
};

// QUERY_SERVICE_CONFIG (the members used).
struct ServiceConfig {
    DWORD startType = SERVICE_DEMAND_START;
    std::vector<std::string> dependencies;  // services this one needs
    std::string displayName;
};

// How a simulated service moves: the status queries a start or a stop stays pending for,
// the wait hint it reports, and whether it hangs in a pending state (its checkpoint stops).
struct ServiceBehaviour {
    DWORD startQueries = 0;  // 0: running at once
    DWORD stopQueries = 0;   // 0: stopped at once
    DWORD waitHint = 2000;   // milliseconds
    bool hangStarting = false;
    bool hangStopping = false;
};

class Service;

// OpenSCManager on the local machine.
class ServiceManager {
public:
    static std::unique_ptr<ServiceManager> open(DWORD access);
    // OpenService: ERROR_SERVICE_DOES_NOT_EXIST for an unknown name (names compare
    // without regard to case).
    std::unique_ptr<Service> openService(std::string_view name, DWORD access);
    // CreateService (with the simulation's behaviour): ERROR_SERVICE_EXISTS for a known name.
    std::unique_ptr<Service> createService(std::string_view name, const ServiceConfig& config,
                                           const ServiceBehaviour& behaviour = {});

private:
    explicit ServiceManager(DWORD access) : access_(access) {}
    DWORD access_;
};

// An open service (SC_HANDLE). Rights not asked for at opening give ERROR_ACCESS_DENIED.
class Service {
public:
    const std::string& name() const { return name_; }

    // QueryServiceStatus: advances a pending start or stop by one checkpoint.
    bool queryStatus(ServiceStatus* status);
    bool queryConfig(ServiceConfig* config);
    // ChangeServiceConfig for the start type only (SERVICE_NO_CHANGE keeps it).
    bool changeStartType(DWORD startType);
    // StartService: ERROR_SERVICE_ALREADY_RUNNING unless stopped, ERROR_SERVICE_DISABLED.
    // Services it depends on are started first (at once).
    bool start();
    // ControlService with SERVICE_CONTROL_STOP: ERROR_SERVICE_NOT_ACTIVE when stopped,
    // ERROR_DEPENDENT_SERVICES_RUNNING while a service that needs it is not stopped.
    // `status` gets the status after the control.
    bool control(DWORD control, ServiceStatus* status);
    // EnumDependentServices: the services that need this one whose state matches
    // SERVICE_ACTIVE (not stopped), SERVICE_INACTIVE or SERVICE_STATE_ALL, with their status.
    std::optional<std::vector<std::pair<std::string, ServiceStatus>>> enumDependents(DWORD stateFilter);

private:
    friend class ServiceManager;
    Service(std::string name, DWORD access) : name_(std::move(name)), access_(access) {}
    std::string name_;
    DWORD access_;
};

// Whether the service is in the running state now (no query is counted). A service the
// store does not know is not running, except "Spooler" in a root that never changed it.
bool serviceIsRunning(std::string_view name);

// Sets how a known service behaves from now on (tests and demos).
bool setServiceBehaviour(std::string_view name, const ServiceBehaviour& behaviour);

}  // namespace kvx::platform::services
