/*
 * Provides SetupAPI device information sets and printer driver installation on top of the Plug and
 * Play nodes of present USB devices. getClassDevs takes a snapshot of the present nodes into a
 * State, and every later call finds its device there by devInst. Install params and driver lists
 * are kept either for the whole set (null device) or per device. buildDriverInfoList only reads
 * the single INF named in the install params, so setDeviceInstallParams must come first.
 * enumDriverInfo and getDriverInfoDetail then read the built list. removeDevice and
 * updateDriverForPlugAndPlayDevices write the registry while acting as the system, and every
 * failure goes through fail, which sets the last error.
 */
#include "platform/devices/setupapi.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "platform/base/last_error.h"
#include "platform/base/security.h"
#include "platform/devices/inf_file.h"
#include "platform/devices/pnp_detail.h"
#include "platform/fs/paths.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"

namespace kvx::platform::setupapi {

namespace {

namespace reg = registry;
namespace sec = security;
using devices::DeviceNode;
using devices::detail::InfFile;
using devices::detail::InfModel;

constexpr DWORD ERROR_INVALID_DATA_CODE = 13;
constexpr DWORD ERROR_NOT_FOUND_CODE = 1168;

// Uppercases ASCII letters only and leaves other bytes as they are, e.g. "usb\vid_1a2b" becomes
// "USB\VID_1A2B"; ids and GUIDs are compared through it.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// Compares case-insensitively by uppercasing both sides, so "{36fc...}" equals "{36FC...}".
bool same(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

// Sets the thread's last error and returns false, so a caller can end with `return fail(code)` in
// one step.
bool fail(DWORD code) {
    setLastError(code);
    return false;
}

// Builds REG_MULTI_SZ bytes: each text ends with a NUL, then one more NUL ends the list, e.g.
// {"A","BC"} gives 'A',0,'B','C',0,0 (6 bytes); an empty list gives one 0 byte.
std::vector<std::uint8_t> multiSz(const std::vector<std::string>& texts) {
    std::vector<std::uint8_t> bytes;
    for (const auto& text : texts) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }
    bytes.push_back(0);
    return bytes;
}

// Builds REG_SZ bytes: the text plus one NUL, so "" is one byte.
std::vector<std::uint8_t> sz(std::string_view text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// Reads the "Driver" value of the device's Enum key; nullopt when that key cannot be opened for
// reading or has no such value.
std::optional<std::string> driverValueOf(std::string_view instanceId) {
    auto key = reg::Key::open(reg::Hive::LocalMachine, devices::detail::enumKeyOf(instanceId), sec::KEY_READ);
    if (!key) return std::nullopt;
    reg::Value value;
    if (key->queryValue("Driver", &value) != reg::ERROR_SUCCESS) return std::nullopt;
    return value.text();
}

// The nodes below a composite node (same instance, its device id with "&MI_nn").
std::vector<DeviceNode> nodesBelow(const std::vector<DeviceNode>& nodes, const DeviceNode& parent) {
    // Example: parent "USB\VID_1A2B&PID_3C4D\SIM.NAME" splits into device "USB\VID_1A2B&PID_3C4D"
    // and token "\SIM.NAME"; "USB\VID_1A2B&PID_3C4D&MI_00\SIM.NAME" matches both and is below; the
    // parent itself is skipped, and an id without a backslash yields nothing.
    std::vector<DeviceNode> below;
    const std::string id = upper(parent.instanceId);
    const std::size_t slash = id.rfind('\\');
    if (slash == std::string::npos) return below;
    const std::string device = id.substr(0, slash), token = id.substr(slash);
    for (const auto& node : nodes) {
        const std::string other = upper(node.instanceId);
        if (other != id && other.starts_with(device + "&") && other.ends_with(token)) below.push_back(node);
    }
    return below;
}

// An explicit ClassGUID wins, uppercased; otherwise Class=Printer (any case) gives the printer
// class GUID; anything else gives "", which callers treat as no class.
std::string classGuidOf(const InfFile& inf) {
    if (auto guid = inf.value("Version", "ClassGUID")) return upper(*guid);
    if (auto name = inf.value("Version", "Class"); name && same(*name, "Printer")) return std::string(kPrinterClassGuid);
    return {};
}

// Removes a device's Enum key and the Control\Class key its Driver value names, as the system.
void removeTraces(std::string_view instanceId) {
    // Keeps the system identity for the whole function. The Control\Class key goes first because
    // its name is read from the Enum key, which is deleted afterwards; in the other order the
    // Driver value would be lost.
    sec::ActAsSystem system;
    if (auto driver = driverValueOf(instanceId)) {
        reg::deleteTree(reg::Hive::LocalMachine, std::string(devices::kControlClassKey) + "\\" + *driver);
    }
    reg::deleteTree(reg::Hive::LocalMachine, devices::detail::enumKeyOf(instanceId));
}

// A driver list read from one INF; `built` stays false until buildDriverInfoList succeeds, and
// infPath and provider belong to all its models alike.
struct DriverList {
    bool built = false;
    std::string infPath;
    std::string provider;
    std::vector<InfModel> models;
};

}  // namespace

// The set's snapshot: classGuid is the uppercased class asked for (empty matches any INF class),
// and deviceParams and deviceLists are keyed by devInst, next to setParams and setList for calls
// with no device.
struct DeviceInfoSet::State {
    std::string classGuid;
    std::vector<DeviceNode> nodes;
    DeviceInstallParams setParams;
    std::map<std::uint32_t, DeviceInstallParams> deviceParams;
    DriverList setList;
    std::map<std::uint32_t, DriverList> deviceLists;

    // Linear search by devInst alone; nullptr for a device that is not in this set, including one
    // that removeDevice took out.
    const DeviceNode* node(const DeviceInfoData& device) const {
        auto it = std::find_if(nodes.begin(), nodes.end(), [&](const DeviceNode& n) { return n.devInst == device.devInst; });
        return it == nodes.end() ? nullptr : &*it;
    }
    // A null device means the set-wide list; a device outside the set gives nullptr; otherwise
    // operator[] creates an unbuilt per-device list on first use.
    DriverList* list(const DeviceInfoData* device) {
        if (!device) return &setList;
        if (!node(*device)) return nullptr;
        return &deviceLists[device->devInst];
    }
};

// Needs both a class GUID (explicit, or derived from Class=Printer) and a Class name, so an INF
// with ClassGUID but no Class fails with ERROR_INVALID_CLASS; either output pointer may be null.
bool getInfClass(std::string_view infPath, std::string* classGuid, std::string* className) {
    auto inf = InfFile::read(infPath);
    if (!inf) return fail(ERROR_FILE_NOT_FOUND_CODE);
    const std::string guid = classGuidOf(*inf);
    auto name = inf->value("Version", "Class");
    if (guid.empty() || !name) return fail(ERROR_INVALID_CLASS);
    if (classGuid) *classGuid = guid;
    if (className) *className = *name;
    return true;
}

// Fixed part 4+8+4+4+4+256+260+256 = 796; each id adds its length plus a NUL and one final NUL
// ends the list, e.g. hardwareId "USB\X" with no compatible ids gives 796+6+1 = 803.
DWORD driverInfoDetailSize(const DriverInfoDetail& detail) {
    // The ANSI record of a 32-bit program: cbSize, InfDate, CompatIDsOffset,
    // CompatIDsLength, Reserved, SectionName[256], InfFileName[260], DrvDescription[256],
    // then HardwareID as a list of texts.
    constexpr DWORD kFixedPart = 4 + 8 + 4 + 4 + 4 + 256 + 260 + 256;
    DWORD ids = static_cast<DWORD>(detail.hardwareId.size()) + 1;
    for (const auto& id : detail.compatibleIds) ids += static_cast<DWORD>(id.size()) + 1;
    return kFixedPart + ids + 1;
}

// The snapshot is taken now, so later rescans do not change the set. Nodes are kept only with
// DIGCF_ALLCLASSES or for the USB class GUID (any case); any other GUID gives an empty set, but
// its classGuid still filters INFs in buildDriverInfoList.
std::unique_ptr<DeviceInfoSet> DeviceInfoSet::getClassDevs(std::string_view classGuid, DWORD flags) {
    auto state = std::make_unique<State>();
    state->classGuid = upper(classGuid);
    for (auto& node : devices::presentDeviceNodes()) {
        if ((flags & DIGCF_ALLCLASSES) || same(classGuid, devices::detail::kUsbClassGuid)) {
            state->nodes.push_back(std::move(node));
        }
    }
    return std::unique_ptr<DeviceInfoSet>(new DeviceInfoSet(std::move(state)));
}

DeviceInfoSet::DeviceInfoSet(std::unique_ptr<State> state) : state_(std::move(state)) {}
DeviceInfoSet::~DeviceInfoSet() = default;

// The index follows the snapshot order; every device reports the USB class GUID.
// ERROR_NO_MORE_ITEMS past the end is how callers stop looping, and a null `device` only probes
// the index.
bool DeviceInfoSet::enumDeviceInfo(DWORD index, DeviceInfoData* device) const {
    if (index >= state_->nodes.size()) return fail(ERROR_NO_MORE_ITEMS_CODE);
    if (device) {
        device->classGuid = std::string(devices::detail::kUsbClassGuid);
        device->devInst = state_->nodes[index].devInst;
    }
    return true;
}

// Builds the bytes first and always stores their size in `required`, so a call with bufferSize 0
// learns the size: a description "Printer" is 8 bytes, and bufferSize 4 gives required 8 and
// ERROR_INSUFFICIENT_BUFFER. Unknown properties and a device without a Driver value fail with
// ERROR_INVALID_DATA.
bool DeviceInfoSet::getDeviceRegistryProperty(const DeviceInfoData& device, DWORD property,
                                              std::vector<std::uint8_t>* data, DWORD bufferSize,
                                              DWORD* required) const {
    const DeviceNode* node = state_->node(device);
    if (!node) return fail(ERROR_INVALID_PARAMETER_CODE);
    std::vector<std::uint8_t> bytes;
    switch (property) {
    case SPDRP_HARDWAREID:
        bytes = multiSz(node->hardwareIds);
        break;
    case SPDRP_DEVICEDESC:
        bytes = sz(node->description);
        break;
    case SPDRP_DRIVER: {
        auto driver = driverValueOf(node->instanceId);
        if (!driver) return fail(ERROR_INVALID_DATA_CODE);
        bytes = sz(*driver);
        break;
    }
    default:
        return fail(ERROR_INVALID_DATA_CODE);
    }
    if (required) *required = static_cast<DWORD>(bytes.size());
    if (bytes.size() > bufferSize) return fail(ERROR_INSUFFICIENT_BUFFER_CODE);
    if (data) *data = std::move(bytes);
    return true;
}

// A device outside the set gives an empty list without setting the last error.
std::vector<std::string> DeviceInfoSet::hardwareIds(const DeviceInfoData& device) const {
    const DeviceNode* node = state_->node(device);
    return node ? node->hardwareIds : std::vector<std::string>{};
}

// A null device reads the set-wide params; a device never given params reads a default-constructed
// DeviceInstallParams; a device outside the set fails.
bool DeviceInfoSet::getDeviceInstallParams(const DeviceInfoData* device, DeviceInstallParams* params) const {
    if (device && !state_->node(*device)) return fail(ERROR_INVALID_PARAMETER_CODE);
    if (params) {
        if (!device) {
            *params = state_->setParams;
        } else if (auto it = state_->deviceParams.find(device->devInst); it != state_->deviceParams.end()) {
            *params = it->second;
        } else {
            *params = DeviceInstallParams{};
        }
    }
    return true;
}

// Replaces the whole params structure of the set or of the device.
bool DeviceInfoSet::setDeviceInstallParams(const DeviceInfoData* device, const DeviceInstallParams& params) {
    if (device && !state_->node(*device)) return fail(ERROR_INVALID_PARAMETER_CODE);
    (device ? state_->deviceParams[device->devInst] : state_->setParams) = params;
    return true;
}

// Precondition: DI_ENUMSINGLEINF and driverPath must already be set, through
// setDeviceInstallParams, on the same target (set or device). Only that one INF is read.
// Compatible lists need a device. On any failure the previous list stays as it was, because it is
// replaced only at the end.
bool DeviceInfoSet::buildDriverInfoList(const DeviceInfoData* device, DWORD driverType) {
    if (driverType != SPDIT_CLASSDRIVER && driverType != SPDIT_COMPATDRIVER) return fail(ERROR_INVALID_PARAMETER_CODE);
    if (driverType == SPDIT_COMPATDRIVER && !device) return fail(ERROR_INVALID_PARAMETER_CODE);
    DriverList* list = state_->list(device);
    if (!list) return fail(ERROR_INVALID_PARAMETER_CODE);
    DeviceInstallParams params;
    // The result can be ignored because list() has already rejected a device outside the set.
    getDeviceInstallParams(device, &params);
    if (!(params.flags & DI_ENUMSINGLEINF) || params.driverPath.empty()) return fail(ERROR_NO_DRIVER_SELECTED);
    auto inf = InfFile::read(params.driverPath);
    if (!inf) return fail(ERROR_FILE_NOT_FOUND_CODE);
    DriverList built;
    built.built = true;
    built.infPath = params.driverPath;
    built.provider = inf->value("Version", "Provider").value_or("");
    // An INF whose class differs from the set's gives a built but empty list and still succeeds;
    // an INF with no class never matches a non-empty set class.
    const bool classMatches = state_->classGuid.empty() || same(state_->classGuid, classGuidOf(*inf));
    if (classMatches) {
        for (auto& model : inf->models()) {
            if (driverType == SPDIT_COMPATDRIVER) {
                // node() cannot be null here because list() succeeded for this device. A model
                // fits when its hardware id or any of its compatible ids equals any of the node's
                // ids, case-insensitively.
                const auto ids = state_->node(*device)->hardwareIds;
                const bool fits = std::any_of(ids.begin(), ids.end(), [&](const std::string& id) {
                    return same(id, model.hardwareId) ||
                           std::any_of(model.compatibleIds.begin(), model.compatibleIds.end(),
                                       [&](const std::string& c) { return same(id, c); });
                });
                if (!fits) continue;
            }
            built.models.push_back(std::move(model));
        }
    }
    *list = std::move(built);
    return true;
}

// driverType is only echoed back, not checked against the list. An unbuilt list or an index past
// the end ends enumeration with ERROR_NO_MORE_ITEMS.
bool DeviceInfoSet::enumDriverInfo(const DeviceInfoData* device, DWORD driverType, DWORD index,
                                   DriverInfoData* driver) const {
    DriverList* list = state_->list(device);
    if (!list) return fail(ERROR_INVALID_PARAMETER_CODE);
    if (!list->built || index >= list->models.size()) return fail(ERROR_NO_MORE_ITEMS_CODE);
    if (driver) {
        const InfModel& model = list->models[index];
        driver->driverType = driverType;
        driver->description = model.description;
        driver->manufacturer = model.manufacturer;
        driver->provider = list->provider;
    }
    return true;
}

// The model is found by exact, case-sensitive description and manufacturer; with duplicates the
// first wins. A short buffer still gets the fixed fields, with the id lists cleared, and fails
// with ERROR_INSUFFICIENT_BUFFER; `required` is always set.
bool DeviceInfoSet::getDriverInfoDetail(const DeviceInfoData* device, const DriverInfoData& driver,
                                        DriverInfoDetail* detail, DWORD bufferSize, DWORD* required) const {
    DriverList* list = state_->list(device);
    if (!list || !list->built) return fail(ERROR_INVALID_PARAMETER_CODE);
    auto model = std::find_if(list->models.begin(), list->models.end(), [&](const InfModel& m) {
        return m.description == driver.description && m.manufacturer == driver.manufacturer;
    });
    if (model == list->models.end()) return fail(ERROR_INVALID_PARAMETER_CODE);
    DriverInfoDetail full;
    full.sectionName = model->installSection;
    full.infFileName = list->infPath;
    full.description = model->description;
    full.hardwareId = model->hardwareId;
    full.compatibleIds = model->compatibleIds;
    const DWORD size = driverInfoDetailSize(full);
    if (required) *required = size;
    if (size > bufferSize) {
        if (detail) {
            *detail = full;
            detail->hardwareId.clear();
            detail->compatibleIds.clear();
        }
        return fail(ERROR_INSUFFICIENT_BUFFER_CODE);
    }
    if (detail) *detail = std::move(full);
    return true;
}

// Resets the list to unbuilt; the driver type argument is ignored.
bool DeviceInfoSet::destroyDriverInfoList(const DeviceInfoData* device, DWORD) {
    DriverList* list = state_->list(device);
    if (!list) return fail(ERROR_INVALID_PARAMETER_CODE);
    *list = DriverList{};
    return true;
}

// The device must be in this set and still present now; one already removed, or gone since the
// snapshot, fails with ERROR_NO_SUCH_DEVINST. The interface nodes below a composite parent are
// removed with it.
bool DeviceInfoSet::removeDevice(const DeviceInfoData& device) {
    const DeviceNode* node = state_->node(device);
    if (!node) return fail(ERROR_NO_SUCH_DEVINST);
    const auto present = devices::presentDeviceNodes();
    if (std::none_of(present.begin(), present.end(), [&](const DeviceNode& n) { return same(n.instanceId, node->instanceId); })) {
        return fail(ERROR_NO_SUCH_DEVINST);
    }
    // Children come before their parent in the order of removal.
    std::vector<DeviceNode> doomed = nodesBelow(present, *node);
    doomed.push_back(*node);
    for (const auto& gone : doomed) {
        removeTraces(gone.instanceId);
        if (gone.interfacePath) {
            // The interface's link is volatile and goes with the node.
            sec::ActAsSystem system;
            // Reopens the class key on each pass and enumerates by index; only "#\Control" below
            // an interface is deleted, never the interface subkey itself, so the indexes stay
            // valid. The loop ends when the key is missing or enumeration fails.
            for (std::uint32_t i = 0;; ++i) {
                auto classKey = reg::Key::open(reg::Hive::LocalMachine, devices::kDeviceClassesKey, sec::KEY_READ);
                std::string name;
                if (!classKey || classKey->enumSubkey(i, &name) != reg::ERROR_SUCCESS) break;
                const std::string base = std::string(devices::kDeviceClassesKey) + "\\" + name;
                auto iface = reg::Key::open(reg::Hive::LocalMachine, base, sec::KEY_READ);
                reg::Value instance;
                // Matches the interface to the node through its DeviceInstance value,
                // case-insensitively.
                if (iface && iface->queryValue("DeviceInstance", &instance) == reg::ERROR_SUCCESS &&
                    same(instance.text().value_or(""), gone.instanceId)) {
                    reg::deleteTree(reg::Hive::LocalMachine, base + "\\#\\Control");
                }
            }
        }
    }
    // Marking the parent alone is enough, because marking keeps the nodes below it out too.
    devices::detail::markRemoved(node->instanceId);
    // Erases the nodes from this set only, so later calls with their devInsts fail here; other
    // sets keep their snapshots.
    std::erase_if(state_->nodes, [&](const DeviceNode& n) {
        return std::any_of(doomed.begin(), doomed.end(), [&](const DeviceNode& d) { return d.devInst == n.devInst; });
    });
    return true;
}

namespace {

// Copies a file named by the INF from the INF's folder into `folder` when it is there.
void copyFromInfFolder(std::string_view infPath, std::string_view name, std::string_view folder) {
    // Takes the text before the last backslash, e.g. "C:\drv\x.inf" gives "C:\drv"; with no
    // backslash the folder is empty.
    const std::string infFolder(infPath.substr(0, infPath.find_last_of('\\') == std::string_view::npos
                                                      ? 0
                                                      : infPath.find_last_of('\\')));
    const auto source = hostPath(joinWindowsPath(infFolder, name));
    std::error_code error;
    // A missing source is skipped silently; directory and copy errors land in `error` and are not
    // reported.
    if (!std::filesystem::is_regular_file(source, error)) return;
    const auto target = hostPath(joinWindowsPath(folder, name));
    std::filesystem::create_directories(target.parent_path(), error);
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, error);
}

// Looks in both the x64 and x86 environments, comparing names case-insensitively.
bool driverInstalled(std::string_view name) {
    for (const char* environment : {kEnvironmentX64, kEnvironmentX86}) {
        for (const auto& driver : spooler::enumPrinterDrivers(environment)) {
            if (same(driver.name, name)) return true;
        }
    }
    return false;
}

// The printer driver and language monitor of an install section, as the spooler's class
// installer adds them.
DWORD installDriver(const InfFile& inf, std::string_view infPath, const InfModel& model) {
    // A driver already installed under the model's description counts as success without copying
    // files or adding a monitor. Returns 0 on success, otherwise the last error.
    if (driverInstalled(model.description)) return 0;
    const std::string& section = model.installSection;
    auto folder = spooler::getPrinterDriverDirectory(kEnvironmentX64);
    if (!folder) return lastError();
    // Driver files go to the "3" subfolder of the x64 driver directory.
    const std::string target = *folder + "\\3";
    spooler::DriverInfo3 driver;
    driver.name = model.description;
    driver.environment = kEnvironmentX64;
    // Copies the file named by a section key and returns its target path, even when the copy was
    // skipped; a missing or empty key gives "".
    auto place = [&](std::string_view key) -> std::string {
        auto file = inf.value(section, key);
        if (!file || file->empty()) return {};
        copyFromInfFolder(infPath, *file, target);
        return joinWindowsPath(target, *file);
    };
    driver.driverPath = place("DriverFile");
    driver.dataFile = place("DataFile");
    driver.configFile = place("ConfigFile");
    driver.helpFile = place("HelpFile");
    // Each CopyFiles entry is either "@name" for one file or the name of a section whose key-less
    // lines list files (first value). Files other than the four main ones become dependents,
    // stored as bare names.
    if (auto copies = inf.values(section, "CopyFiles")) {
        for (const auto& entry : *copies) {
            std::vector<std::string> names;
            if (entry.starts_with("@")) {
                names.push_back(entry.substr(1));
            } else if (const auto* lines = inf.section(entry)) {
                for (const auto& line : *lines) {
                    if (!line.key && !line.values.empty()) names.push_back(line.values.front());
                }
            }
            for (const auto& name : names) {
                copyFromInfFolder(infPath, name, target);
                const std::string full = joinWindowsPath(target, name);
                if (full != driver.driverPath && full != driver.dataFile && full != driver.configFile &&
                    full != driver.helpFile) {
                    driver.dependentFiles.push_back(name);
                }
            }
        }
    }
    // LanguageMonitor needs at least a name and a DLL; the DLL is copied into System32, and a
    // monitor that is already installed is not an error.
    if (auto monitor = inf.values(section, "LanguageMonitor"); monitor && monitor->size() >= 2) {
        driver.monitorName = (*monitor)[0];
        copyFromInfFolder(infPath, (*monitor)[1], knownFolderPath(KnownFolder::System32));
        if (!spooler::addMonitor({(*monitor)[0], kEnvironmentX64, (*monitor)[1]}) &&
            lastError() != spooler::ERROR_PRINT_MONITOR_ALREADY_INSTALLED) {
            return lastError();
        }
    }
    if (!spooler::addPrinterDriver(driver)) return lastError();
    return 0;
}

// The device's "Driver" value and its key below Control\Class\{class}.
void recordDriver(const DeviceNode& node, const std::string& classGuid, const InfModel& model, std::string_view infPath,
                  const std::string& provider) {
    // Reuses the device's Driver value only while its Control\Class key still exists. Otherwise it
    // takes the lowest free four-digit index under the class, e.g. with 0000 and 0001 taken it
    // writes "{class}\0002".
    sec::ActAsSystem system;
    const std::string classKey = std::string(devices::kControlClassKey) + "\\" + classGuid;
    std::string driverValue;
    if (auto existing = driverValueOf(node.instanceId);
        existing && reg::keyExists(reg::Hive::LocalMachine, std::string(devices::kControlClassKey) + "\\" + *existing)) {
        driverValue = *existing;
    } else {
        for (unsigned n = 0; n < 10000; ++n) {
            char name[8];
            std::snprintf(name, sizeof name, "%04u", n);
            if (!reg::keyExists(reg::Hive::LocalMachine, classKey + "\\" + name)) {
                driverValue = classGuid + "\\" + name;
                break;
            }
        }
    }
    auto driverKey = reg::Key::create(reg::Hive::LocalMachine, std::string(devices::kControlClassKey) + "\\" + driverValue,
                                      sec::KEY_ALL_ACCESS);
    if (driverKey) {
        // Keeps only the file name after the last backslash; a path with no backslash is kept
        // whole.
        const std::string infName(infPath.substr(infPath.find_last_of('\\') == std::string_view::npos
                                                     ? 0
                                                     : infPath.find_last_of('\\') + 1));
        driverKey->setString("DriverDesc", model.description);
        driverKey->setString("InfPath", infName);
        driverKey->setString("InfSection", model.installSection);
        driverKey->setString("MatchingDeviceId", model.hardwareId);
        driverKey->setString("ProviderName", provider);
    }
    auto device = reg::Key::create(reg::Hive::LocalMachine, devices::detail::enumKeyOf(node.instanceId), sec::KEY_ALL_ACCESS);
    if (device) {
        device->setString("Driver", driverValue);
        device->setString("ClassGUID", classGuid);
    }
}

}  // namespace

// Matches present nodes by hardware id (any case) and takes the first INF model with that id. For
// each node not already bound to a driver (unless INSTALLFLAG_FORCE), it installs the driver,
// records it and adds a printer on the node's USB port. It succeeds even when every node was
// skipped, and never asks for a reboot.
bool updateDriverForPlugAndPlayDevices(std::string_view hardwareId, std::string_view infPath, DWORD flags,
                                       bool* rebootRequired) {
    if (rebootRequired) *rebootRequired = false;
    if (hardwareId.empty()) return fail(ERROR_INVALID_PARAMETER_CODE);
    auto inf = InfFile::read(infPath);
    if (!inf) return fail(ERROR_FILE_NOT_FOUND_CODE);
    const auto present = devices::presentDeviceNodes();
    std::vector<DeviceNode> matching;
    for (const auto& node : present) {
        if (std::any_of(node.hardwareIds.begin(), node.hardwareIds.end(),
                        [&](const std::string& id) { return same(id, hardwareId); })) {
            matching.push_back(node);
        }
    }
    if (matching.empty()) return fail(ERROR_NO_SUCH_DEVINST);
    const auto models = inf->models();
    auto model = std::find_if(models.begin(), models.end(), [&](const InfModel& m) { return same(m.hardwareId, hardwareId); });
    if (model == models.end()) return fail(ERROR_NO_SUCH_DRIVER);
    const std::string classGuid = classGuidOf(*inf);
    const std::string provider = inf->value("Version", "Provider").value_or("");
    for (const auto& node : matching) {
        if (!(flags & INSTALLFLAG_FORCE) && driverValueOf(node.instanceId)) continue;
        if (DWORD error = installDriver(*inf, infPath, *model); error != 0) return fail(error);
        // An INF without a class is recorded under the printer class GUID.
        recordDriver(node, classGuid.empty() ? std::string(kPrinterClassGuid) : classGuid, *model, infPath, provider);
        // The printer goes on the port that Plug and Play gave the node's printing interface.
        std::optional<std::string> interfacePath = node.interfacePath;
        if (!interfacePath) {
            for (const auto& child : nodesBelow(present, node)) {
                if (child.interfacePath) {
                    interfacePath = child.interfacePath;
                    break;
                }
            }
        }
        if (!interfacePath) return fail(ERROR_NOT_FOUND_CODE);
        auto port = devices::usbPortOfInterface(*interfacePath);
        if (!port) {
            // A rescan gives ports to interfaces that lack one, and the lookup is tried once more;
            // the rescan's own result is not checked.
            devices::plugAndPlayRescan();
            port = devices::usbPortOfInterface(*interfacePath);
        }
        if (!port) return fail(ERROR_NOT_FOUND_CODE);
        spooler::PrinterInfo2 printer;
        printer.printerName = model->description;
        printer.driverName = model->description;
        printer.portName = *port;
        auto added = spooler::addPrinter(printer);
        // A printer of that name already existing is accepted; any other failure returns false
        // with the spooler's last error left as it is.
        if (!added && lastError() != spooler::ERROR_PRINTER_ALREADY_EXISTS) return false;
    }
    return true;
}

}  // namespace kvx::platform::setupapi
