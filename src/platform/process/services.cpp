/*
 * Emulates the service control manager by keeping every service of the machine root as one
 * '|'-separated line in .kvx/services.txt. Each call runs through transact, which holds a lock
 * file beside the store, loads all records, lets the call change them in memory, and writes the
 * whole set back only when the call flagged a change. Names compare ASCII case-insensitively, and
 * the spooler is added, automatic and running, whenever the loaded store lacks it. Start and stop
 * set a count of remaining queries, and each queryStatus takes one off until the target state is
 * reached.
 */
#include "platform/process/services.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/base/last_error.h"
#include "platform/fs/host_file.h"
#include "platform/fs/machine_root.h"

namespace kvx::platform::services {

namespace {

constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x0002;
constexpr DWORD ERROR_SERVICE_DEPENDENCY_FAIL = 1068;

// One service as the store keeps it.
struct Record {
    std::string name;
    ServiceConfig config;
    ServiceBehaviour behaviour;
    // A created service begins stopped.
    DWORD state = SERVICE_STOPPED;
    DWORD checkPoint = 0;
    DWORD remaining = 0;  // status queries left in the pending state
};

// Folds ASCII A–Z only; any other byte is left as it is.
std::string fold(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool sameName(std::string_view a, std::string_view b) { return fold(a) == fold(b); }

Record defaultSpooler() {
    Record spooler;
    spooler.name = std::string(kSpoolerService);
    spooler.config.startType = SERVICE_AUTO_START;
    spooler.config.displayName = "Print Spooler";
    spooler.state = SERVICE_RUNNING;
    return spooler;
}

std::filesystem::path storeFile() { return machineRoot() / ".kvx" / "services.txt"; }

// Fields separated by '|': name, start type, state, checkpoint, remaining, wait hint,
// start queries, stop queries, hang starting, hang stopping, dependencies (','), display name.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// The result of from_chars is ignored: a field not starting with a digit reads as 0, and "12x"
// reads as 12.
DWORD number(std::string_view text) {
    DWORD value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::vector<Record> load() {
    std::vector<Record> records;
    if (auto bytes = detail::readWholeFile(storeFile())) {
        for (std::string_view line : split(*bytes, '\n')) {
            auto f = split(line, '|');
            // Lines with a field count other than 12, or without a name, are skipped silently.
            if (f.size() != 12 || f[0].empty()) continue;
            Record r;
            r.name = std::string(f[0]);
            r.config.startType = number(f[1]);
            r.state = number(f[2]);
            r.checkPoint = number(f[3]);
            r.remaining = number(f[4]);
            r.behaviour.waitHint = number(f[5]);
            r.behaviour.startQueries = number(f[6]);
            r.behaviour.stopQueries = number(f[7]);
            // Only "1" counts as true.
            r.behaviour.hangStarting = f[8] == "1";
            r.behaviour.hangStopping = f[9] == "1";
            for (auto dep : split(f[10], ',')) {
                if (!dep.empty()) r.config.dependencies.emplace_back(dep);
            }
            r.config.displayName = std::string(f[11]);
            records.push_back(std::move(r));
        }
    }
    // The default spooler goes in front and reaches the file with the next transaction that saves.
    if (std::none_of(records.begin(), records.end(), [](const Record& r) { return sameName(r.name, kSpoolerService); })) {
        records.insert(records.begin(), defaultSpooler());
    }
    return records;
}

// Writes the fields in the order load reads them, and rewrites the whole file on every save.
bool save(const std::vector<Record>& records) {
    std::string text;
    for (const auto& r : records) {
        std::string deps;
        for (const auto& dep : r.config.dependencies) deps += (deps.empty() ? "" : ",") + dep;
        text += r.name + "|" + std::to_string(r.config.startType) + "|" + std::to_string(r.state) + "|" +
                std::to_string(r.checkPoint) + "|" + std::to_string(r.remaining) + "|" +
                std::to_string(r.behaviour.waitHint) + "|" + std::to_string(r.behaviour.startQueries) + "|" +
                std::to_string(r.behaviour.stopQueries) + "|" + (r.behaviour.hangStarting ? "1" : "0") + "|" +
                (r.behaviour.hangStopping ? "1" : "0") + "|" + deps + "|" + r.config.displayName + "\n";
    }
    std::error_code error;
    std::filesystem::create_directories(storeFile().parent_path(), error);
    return detail::replaceFile(storeFile(), text, std::nullopt);
}

// Returns false after setting the last error, so the lambdas can end with `return fail(code)`.
bool fail(DWORD code) {
    setLastError(code);
    return false;
}

// Runs `work` on the records under the store's lock and writes them back when it asks to.
bool transact(const std::function<bool(std::vector<Record>&, bool& changed)>& work) {
    std::error_code error;
    std::filesystem::create_directories(storeFile().parent_path(), error);
    detail::ShortLock lock(storeFile().parent_path() / "services.lock");
    // Without the lock nothing is read and the call reports ERROR_SERVICE_REQUEST_TIMEOUT.
    if (!lock.held()) return fail(ERROR_SERVICE_REQUEST_TIMEOUT);
    std::vector<Record> records = load();
    bool changed = false;
    const bool ok = work(records, changed);
    // Edits are kept only when `work` set `changed`; edits made before a failure that left it
    // false are dropped. A failed save turns any result into ERROR_ACCESS_DENIED_CODE.
    if (changed && !save(records)) return fail(ERROR_ACCESS_DENIED_CODE);
    return ok;
}

// The pointer points into `records` and stays valid only while the vector is not resized.
Record* find(std::vector<Record>& records, std::string_view name) {
    auto it = std::find_if(records.begin(), records.end(), [&](const Record& r) { return sameName(r.name, name); });
    return it == records.end() ? nullptr : &*it;
}

// The checkpoint and wait hint are reported only in the two pending states; otherwise both read 0.
ServiceStatus statusOf(const Record& r) {
    ServiceStatus status;
    status.currentState = r.state;
    const bool pending = r.state == SERVICE_START_PENDING || r.state == SERVICE_STOP_PENDING;
    status.checkPoint = pending ? r.checkPoint : 0;
    status.waitHint = pending ? r.behaviour.waitHint : 0;
    return status;
}

// For example, with startQueries 3 the service is START_PENDING. Queries one and two report
// checkpoints 1 and 2; the third reports running with checkpoint 0. A hang with zero queries stays
// pending with nothing remaining.
void beginStart(Record& r) {
    r.checkPoint = 0;
    if (r.behaviour.startQueries == 0 && !r.behaviour.hangStarting) {
        r.state = SERVICE_RUNNING;
        r.remaining = 0;
    } else {
        r.state = SERVICE_START_PENDING;
        r.remaining = r.behaviour.startQueries;
    }
}

}  // namespace

std::unique_ptr<ServiceManager> ServiceManager::open(DWORD access) {
    return std::unique_ptr<ServiceManager>(new ServiceManager(access));
}

std::unique_ptr<Service> ServiceManager::openService(std::string_view name, DWORD access) {
    std::string found;
    // The lookup runs under the lock. It keeps the stored spelling of the name, so later calls use
    // that spelling. A lock failure also ends as ERROR_SERVICE_DOES_NOT_EXIST.
    transact([&](std::vector<Record>& records, bool&) {
        if (auto* r = find(records, name)) found = r->name;
        return true;
    });
    if (found.empty()) {
        setLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    return std::unique_ptr<Service>(new Service(found, access));
}

std::unique_ptr<Service> ServiceManager::createService(std::string_view name, const ServiceConfig& config,
                                                       const ServiceBehaviour& behaviour) {
    if ((access_ & SC_MANAGER_CREATE_SERVICE) == 0) {
        setLastError(ERROR_ACCESS_DENIED_CODE);
        return nullptr;
    }
    // These characters would break the store's line, field or dependency-list format.
    if (name.empty() || name.find_first_of("|\n,") != std::string_view::npos) {
        setLastError(ERROR_INVALID_PARAMETER_CODE);
        return nullptr;
    }
    const bool made = transact([&](std::vector<Record>& records, bool& changed) {
        if (find(records, name)) return fail(ERROR_SERVICE_EXISTS);
        Record r;
        r.name = std::string(name);
        r.config = config;
        r.behaviour = behaviour;
        records.push_back(std::move(r));
        changed = true;
        return true;
    });
    if (!made) return nullptr;
    // The new handle gets all service rights, whatever rights the manager was opened with.
    return std::unique_ptr<Service>(new Service(std::string(name), SERVICE_ALL_ACCESS));
}

bool Service::queryStatus(ServiceStatus* status) {
    if ((access_ & SERVICE_QUERY_STATUS) == 0) return fail(ERROR_ACCESS_DENIED_CODE);
    return transact([&](std::vector<Record>& records, bool& changed) {
        Record* r = find(records, name_);
        if (!r) return fail(ERROR_SERVICE_DOES_NOT_EXIST);
        const bool starting = r->state == SERVICE_START_PENDING;
        const bool stopping = r->state == SERVICE_STOP_PENDING;
        // A hang flag counts only in its own pending state.
        const bool hangs = (starting && r->behaviour.hangStarting) || (stopping && r->behaviour.hangStopping);
        if ((starting || stopping) && !hangs) {
            ++r->checkPoint;
            // If a hang is lifted after the count is already 0, the next query finishes the
            // transition at once.
            if (r->remaining > 0) --r->remaining;
            if (r->remaining == 0) {
                r->state = starting ? SERVICE_RUNNING : SERVICE_STOPPED;
                r->checkPoint = 0;
            }
            changed = true;
        }
        if (status) *status = statusOf(*r);
        return true;
    });
}

bool Service::queryConfig(ServiceConfig* config) {
    if ((access_ & SERVICE_QUERY_CONFIG) == 0) return fail(ERROR_ACCESS_DENIED_CODE);
    return transact([&](std::vector<Record>& records, bool&) {
        Record* r = find(records, name_);
        if (!r) return fail(ERROR_SERVICE_DOES_NOT_EXIST);
        if (config) *config = r->config;
        return true;
    });
}

bool Service::changeStartType(DWORD startType) {
    if ((access_ & SERVICE_CHANGE_CONFIG) == 0) return fail(ERROR_ACCESS_DENIED_CODE);
    // Values 0 to 4 and SERVICE_NO_CHANGE pass; any other value is refused before the store is
    // touched.
    if (startType != SERVICE_NO_CHANGE && startType > SERVICE_DISABLED) return fail(ERROR_INVALID_PARAMETER_CODE);
    return transact([&](std::vector<Record>& records, bool& changed) {
        Record* r = find(records, name_);
        if (!r) return fail(ERROR_SERVICE_DOES_NOT_EXIST);
        if (startType != SERVICE_NO_CHANGE) {
            r->config.startType = startType;
            changed = true;
        }
        return true;
    });
}

bool Service::start() {
    if ((access_ & SERVICE_START) == 0) return fail(ERROR_ACCESS_DENIED_CODE);
    return transact([&](std::vector<Record>& records, bool& changed) {
        Record* r = find(records, name_);
        if (!r) return fail(ERROR_SERVICE_DOES_NOT_EXIST);
        // Disabled is checked before the state, so a disabled service that is running reports
        // ERROR_SERVICE_DISABLED.
        if (r->config.startType == SERVICE_DISABLED) return fail(ERROR_SERVICE_DISABLED);
        if (r->state != SERVICE_STOPPED) return fail(ERROR_SERVICE_ALREADY_RUNNING);
        // Dependencies that are stopped become running at once, with no pending phase; their own
        // dependencies are not examined. If a later dependency fails, the earlier ones stay
        // stopped, because `changed` is still false.
        for (const auto& dependency : r->config.dependencies) {
            Record* needed = find(records, dependency);
            if (!needed || needed->config.startType == SERVICE_DISABLED) return fail(ERROR_SERVICE_DEPENDENCY_FAIL);
            if (needed->state == SERVICE_STOPPED) {
                needed->state = SERVICE_RUNNING;
                needed->checkPoint = 0;
                needed->remaining = 0;
            }
        }
        r = find(records, name_);
        beginStart(*r);
        changed = true;
        return true;
    });
}

bool Service::control(DWORD control, ServiceStatus* status) {
    if (control != SERVICE_CONTROL_STOP) return fail(ERROR_INVALID_SERVICE_CONTROL);
    if ((access_ & SERVICE_STOP) == 0) return fail(ERROR_ACCESS_DENIED_CODE);
    return transact([&](std::vector<Record>& records, bool& changed) {
        Record* r = find(records, name_);
        if (!r) return fail(ERROR_SERVICE_DOES_NOT_EXIST);
        if (status) *status = statusOf(*r);
        // `status` is filled before the checks, so a refused stop still hands back the current
        // state.
        if (r->state == SERVICE_STOPPED) return fail(ERROR_SERVICE_NOT_ACTIVE);
        if (r->state != SERVICE_RUNNING) return fail(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
        // A dependent in any state other than stopped, pending included, blocks the stop.
        for (const auto& other : records) {
            const bool needsIt = std::any_of(other.config.dependencies.begin(), other.config.dependencies.end(),
                                             [&](const std::string& dep) { return sameName(dep, name_); });
            if (needsIt && other.state != SERVICE_STOPPED) return fail(ERROR_DEPENDENT_SERVICES_RUNNING);
        }
        r->checkPoint = 0;
        if (r->behaviour.stopQueries == 0 && !r->behaviour.hangStopping) {
            r->state = SERVICE_STOPPED;
            r->remaining = 0;
        } else {
            r->state = SERVICE_STOP_PENDING;
            r->remaining = r->behaviour.stopQueries;
        }
        changed = true;
        if (status) *status = statusOf(*r);
        return true;
    });
}

std::optional<std::vector<std::pair<std::string, ServiceStatus>>> Service::enumDependents(DWORD stateFilter) {
    if ((access_ & SERVICE_ENUMERATE_DEPENDENTS) == 0) {
        setLastError(ERROR_ACCESS_DENIED_CODE);
        return std::nullopt;
    }
    // Only the filters 1, 2 and 3 are allowed.
    if (stateFilter < SERVICE_ACTIVE || stateFilter > SERVICE_STATE_ALL) {
        setLastError(ERROR_INVALID_PARAMETER_CODE);
        return std::nullopt;
    }
    std::vector<std::pair<std::string, ServiceStatus>> out;
    const bool ok = transact([&](std::vector<Record>& records, bool&) {
        for (const auto& other : records) {
            const bool needsIt = std::any_of(other.config.dependencies.begin(), other.config.dependencies.end(),
                                             [&](const std::string& dep) { return sameName(dep, name_); });
            if (!needsIt) continue;
            const bool active = other.state != SERVICE_STOPPED;
            // Active means anything but stopped, so pending dependents count as active.
            if ((active && (stateFilter & SERVICE_ACTIVE)) || (!active && (stateFilter & SERVICE_INACTIVE))) {
                out.emplace_back(other.name, statusOf(other));
            }
        }
        return true;
    });
    // The lambda always succeeds, so only a lock failure gives nullopt here.
    if (!ok) return std::nullopt;
    return out;
}

bool serviceIsRunning(std::string_view name) {
    // Reads without the lock and without counting a query, so pending states do not advance. When
    // there is no store file, only the spooler counts as running.
    if (!std::filesystem::exists(storeFile())) return sameName(name, kSpoolerService);
    auto records = load();
    Record* r = find(records, name);
    return r && r->state == SERVICE_RUNNING;
}

bool setServiceBehaviour(std::string_view name, const ServiceBehaviour& behaviour) {
    return transact([&](std::vector<Record>& records, bool& changed) {
        Record* r = find(records, name);
        if (!r) return fail(ERROR_SERVICE_DOES_NOT_EXIST);
        // Only the behaviour changes: the state, checkpoint and remaining count stay as they are.
        // A new hang flag takes effect on the next status query.
        r->behaviour = behaviour;
        changed = true;
        return true;
    });
}

}  // namespace kvx::platform::services
