/*
 * Presents USB print devices as configuration-manager device nodes and keeps their registry keys.
 * presentDeviceNodes turns each enumerated device into a printing-interface node, preceded by a
 * composite parent when its hardware ID carries MI_, and leaves out instance IDs listed in a
 * removed-ids file under the machine root. DEVINST handles are positions in a process-wide,
 * mutex-guarded list of instance IDs, with the root at 1. plugAndPlayRescan clears the removed
 * list, writes Enum and DeviceClasses keys as the system, hands out port numbers and unlinks
 * interfaces whose device is gone; the port lookups and the CM-style calls read those keys back.
 */
#include "platform/devices/plug_and_play.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/base/security.h"
#include "platform/devices/device_path.h"
#include "platform/devices/pnp_detail.h"
#include "platform/fs/host_file.h"
#include "platform/fs/machine_root.h"
#include "platform/registry/registry.h"

namespace kvx::platform::devices {

namespace {

namespace reg = registry;
namespace sec = security;

// Matches handles(), which holds the root ID at index 0, and devInstFor, which counts handles from
// 1.
constexpr DEVINST kRootDevInst = 1;
constexpr std::string_view kEnumRoot = "SYSTEM\\CurrentControlSet\\Enum\\";

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::mutex& handlesMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<std::string>& handles() {
    // The list only grows, so a handle names the same instance ID for the life of the process.
    static std::vector<std::string> ids{std::string(kRootDeviceId)};
    return ids;
}

std::filesystem::path removedFile() { return machineRoot() / ".kvx" / "pnp_removed.txt"; }

// One upper-case ID per line as markRemoved writes them; empty lines are skipped, and a missing
// file gives an empty set.
std::set<std::string> removedIds() {
    std::set<std::string> ids;
    if (auto text = platform::detail::readWholeFile(removedFile())) {
        std::size_t start = 0;
        while (start < text->size()) {
            std::size_t end = text->find('\n', start);
            if (end == std::string::npos) end = text->size();
            if (end > start) ids.insert(text->substr(start, end - start));
            start = end + 1;
        }
    }
    return ids;
}

// The instance token of an interface path: "SIM.NAME" or "LP0".
std::optional<std::string> instanceToken(std::string_view interfacePath) {
    auto where = detail::parseDevicePath(interfacePath);
    if (!where) return std::nullopt;
    // The simulated name "printer_a" gives "SIM.PRINTER_A"; device lp3 gives "LP3".
    return where->kind == detail::DeviceKind::Simulated ? "SIM." + upper(where->instance) : "LP" + where->instance;
}

// The DACL of interface keys: the system owns them; administrators may read, add subkeys
// and set values (the installer links a port there) but not delete without a grant.
sec::Dacl interfaceKeyDacl() {
    const std::uint8_t inherit = sec::CONTAINER_INHERIT_ACE;
    // CONTAINER_INHERIT_ACE passes these entries to subkeys made below the key.
    return sec::Dacl{{{true, std::string(sec::kLocalSystemSid), sec::KEY_ALL_ACCESS, inherit},
                      {true, std::string(sec::kAdministratorsSid),
                       sec::KEY_READ | sec::KEY_CREATE_SUB_KEY | sec::KEY_SET_VALUE, inherit},
                      {true, std::string(sec::kEveryoneSid), sec::KEY_READ, inherit}}};
}

// Opens or creates a key as the system; a new key under DeviceClasses gets the interface
// DACL.
std::unique_ptr<reg::Key> systemKey(std::string_view path, bool interfaceKey) {
    bool created = false;
    auto key = reg::Key::create(reg::Hive::LocalMachine, path, sec::KEY_ALL_ACCESS, nullptr, &created);
    // The DACL is set only on a key this call created, so an existing key keeps the security it
    // has.
    if (key && created && interfaceKey) key->setSecurity(interfaceKeyDacl());
    return key;
}

std::string interfaceKeyName(std::string_view instanceId) {
    // "USB\VID_1A2B&PID_3C4D\LP3" becomes "##?#USB#VID_1A2B&PID_3C4D#LP3#" followed by the fixed
    // class GUID.
    std::string name = "##?#" + std::string(instanceId);
    std::replace(name.begin(), name.end(), '\\', '#');
    return name + "#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
}

std::optional<std::uint32_t> dwordAt(std::string_view path, std::string_view name) {
    auto key = reg::Key::open(reg::Hive::LocalMachine, path, sec::KEY_READ);
    if (!key) return std::nullopt;
    reg::Value value;
    if (key->queryValue(name, &value) != reg::ERROR_SUCCESS) return std::nullopt;
    return value.number();
}

std::optional<std::string> textAt(std::string_view path, std::string_view name) {
    auto key = reg::Key::open(reg::Hive::LocalMachine, path, sec::KEY_READ);
    if (!key) return std::nullopt;
    reg::Value value;
    if (key->queryValue(name, &value) != reg::ERROR_SUCCESS) return std::nullopt;
    return value.text();
}

std::vector<std::string> subkeyNames(std::string_view path) {
    std::vector<std::string> names;
    auto key = reg::Key::open(reg::Hive::LocalMachine, path, sec::KEY_READ);
    if (!key) return names;
    std::string name;
    // Enumeration stops at the first index that does not succeed.
    for (std::uint32_t i = 0; key->enumSubkey(i, &name) == reg::ERROR_SUCCESS; ++i) names.push_back(name);
    return names;
}

}  // namespace

namespace detail {

// IDs compare without regard to case; an unknown ID is appended and gets its 1-based position as
// handle.
DEVINST devInstFor(std::string_view instanceId) {
    std::lock_guard lock(handlesMutex());
    auto& ids = handles();
    const std::string wanted = upper(instanceId);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (upper(ids[i]) == wanted) return static_cast<DEVINST>(i + 1);
    }
    ids.emplace_back(instanceId);
    return static_cast<DEVINST>(ids.size());
}

std::optional<std::string> instanceIdOf(DEVINST devInst) {
    std::lock_guard lock(handlesMutex());
    // Handle 0 and handles past the list are unknown.
    if (devInst == 0 || devInst > handles().size()) return std::nullopt;
    return handles()[devInst - 1];
}

std::string enumKeyOf(std::string_view instanceId) { return std::string(kEnumRoot) + std::string(instanceId); }

void markRemoved(std::string_view instanceId) {
    // The whole set is rewritten, one ID per line in std::set order.
    auto ids = removedIds();
    ids.insert(upper(instanceId));
    std::string text;
    for (const auto& id : ids) text += id + "\n";
    std::error_code error;
    // A failure to create the folder is ignored here.
    std::filesystem::create_directories(removedFile().parent_path(), error);
    platform::detail::replaceFile(removedFile(), text, std::nullopt);
}

}  // namespace detail

std::vector<DeviceNode> presentDeviceNodes(const DeviceSources& sources) {
    std::vector<DeviceNode> nodes;
    auto devices = enumerateUsbPrintDevices(sources);
    if (!devices) return nodes;
    const auto removed = removedIds();
    for (const auto& device : *devices) {
        // Only the first interface path of a device is used.
        if (device.hardwareIds.empty() || device.interfacePaths.empty()) continue;
        auto token = instanceToken(device.interfacePaths.front());
        const std::string first = upper(device.hardwareIds.front());
        if (!token || !first.starts_with("USB\\")) continue;
        // "USB\VID_x&PID_y&REV_r&MI_nn" taken apart.
        std::vector<std::string> parts;
        // Splits after "USB\" at '&': "USB\VID_1A2B&PID_3C4D&REV_0100&MI_01" gives VID_1A2B,
        // PID_3C4D, REV_0100 and MI_01.
        std::size_t start = 4;
        for (std::size_t i = 4; i <= first.size(); ++i) {
            if (i == first.size() || first[i] == '&') {
                parts.push_back(first.substr(start, i - start));
                start = i + 1;
            }
        }
        if (parts.size() < 2 || !parts[0].starts_with("VID_") || !parts[1].starts_with("PID_")) continue;
        // Continuing that example with LP3, the interface is "USB\VID_1A2B&PID_3C4D&MI_01\LP3",
        // and the composite is "USB\VID_1A2B&PID_3C4D\LP3" with IDs "…&REV_0100" and plain
        // VID/PID.
        const std::string vidPid = "USB\\" + parts[0] + "&" + parts[1];
        std::string rev, mi;
        for (const auto& part : parts) {
            if (part.starts_with("REV_")) rev = "&" + part;
            if (part.starts_with("MI_")) mi = "&" + part;
        }
        DeviceNode iface;
        iface.instanceId = vidPid + mi + "\\" + *token;
        iface.hardwareIds = device.hardwareIds;
        // The VID/PID/MI ID is added only when no hardware ID matches it without regard to case.
        if (std::none_of(iface.hardwareIds.begin(), iface.hardwareIds.end(),
                         [&](const std::string& id) { return upper(id) == vidPid + mi; })) {
            iface.hardwareIds.push_back(vidPid + mi);
        }
        iface.description = "USB Printing Support";
        iface.interfacePath = device.interfacePaths.front();
        // A composite parent exists only for an interface whose ID has MI_.
        if (!mi.empty()) {
            DeviceNode composite;
            composite.instanceId = vidPid + "\\" + *token;
            if (!rev.empty()) composite.hardwareIds.push_back(vidPid + rev);
            composite.hardwareIds.push_back(vidPid);
            composite.description = "USB Composite Device";
            // A composite ID already in the list is not added a second time.
            const bool known = std::any_of(nodes.begin(), nodes.end(),
                                           [&](const DeviceNode& n) { return n.instanceId == composite.instanceId; });
            // A removed composite takes its interface out too, because `continue` skips the
            // interface node.
            if (removed.contains(upper(composite.instanceId))) continue;  // its interfaces went with it
            if (!known) {
                // devInstFor registers the ID, so the handle stays known even after the device
                // goes.
                composite.devInst = detail::devInstFor(composite.instanceId);
                nodes.push_back(std::move(composite));
            }
        }
        if (removed.contains(upper(iface.instanceId))) continue;
        iface.devInst = detail::devInstFor(iface.instanceId);
        nodes.push_back(std::move(iface));
    }
    return nodes;
}

bool plugAndPlayRescan(const DeviceSources& sources) {
    std::error_code error;
    // Clearing the removed list first brings back nodes that were marked removed.
    std::filesystem::remove(removedFile(), error);
    const auto nodes = presentDeviceNodes(sources);
    // The keys below are written while these local objects live, which is the rest of the
    // function.
    sec::ActAsSystem system;
    reg::HiveBatch batch(reg::Hive::LocalMachine);
    bool ok = true;
    std::set<std::string> linked;  // interface key names of present devices, upper case
    for (const auto& node : nodes) {
        auto device = systemKey(detail::enumKeyOf(node.instanceId), false);
        if (!device) {
            ok = false;
            continue;
        }
        device->setValue(reg::Value::multiString("HardwareID", node.hardwareIds));
        device->setString("DeviceDesc", node.description);
        // Only interface nodes get usbprint and the DeviceClasses keys; a composite gets usbccgp
        // and stops here.
        device->setString("Service", node.interfacePath ? "usbprint" : "usbccgp");
        if (!node.interfacePath) continue;
        const std::string name = interfaceKeyName(node.instanceId);
        const std::string base = std::string(kDeviceClassesKey) + "\\" + name;
        linked.insert(upper(name));
        // The parent key is created first so that, if new, it also gets the interface DACL.
        if (!systemKey(kDeviceClassesKey, true)) {
            ok = false;
            continue;
        }
        auto iface = systemKey(base, true);
        auto hash = systemKey(base + "\\#", true);
        auto control = systemKey(base + "\\#\\Control", true);
        auto parameters = systemKey(base + "\\#\\Device Parameters", true);
        if (!iface || !hash || !control || !parameters) {
            ok = false;
            continue;
        }
        iface->setString("DeviceInstance", node.instanceId);
        hash->setString("SymbolicLink", *node.interfacePath);
        control->setDword("Linked", 1);
        reg::Value number;
        // A number is assigned only when none is stored or it is zero, so ports keep their numbers
        // across rescans.
        if (parameters->queryValue("Port Number", &number) != reg::ERROR_SUCCESS || !number.number()) {
            // The lowest number no other interface of the class holds.
            std::set<std::uint32_t> taken;
            for (const auto& other : subkeyNames(kDeviceClassesKey)) {
                // The interface's own key is left out of the taken numbers.
                if (upper(other) == upper(name)) continue;
                if (auto n = dwordAt(std::string(kDeviceClassesKey) + "\\" + other + "\\#\\Device Parameters", "Port Number")) {
                    taken.insert(*n);
                }
            }
            std::uint32_t free = 1;
            while (taken.contains(free)) ++free;
            parameters->setDword("Port Number", free);
        }
        parameters->setString("Base Name", "USB");
        parameters->setString("Port Description", "Virtual printer port for USB");
    }
    // The link of an interface whose device is gone is volatile: it goes with the device.
    for (const auto& other : subkeyNames(kDeviceClassesKey)) {
        // For interfaces of absent devices only the Control subtree goes, so their Port Number
        // stays stored and still counts as taken.
        if (linked.contains(upper(other))) continue;
        const std::string control = std::string(kDeviceClassesKey) + "\\" + other + "\\#\\Control";
        if (reg::keyExists(reg::Hive::LocalMachine, control)) {
            // A failed delete marks the rescan failed, but the loop goes on with the other keys.
            if (reg::deleteTree(reg::Hive::LocalMachine, control) != reg::ERROR_SUCCESS) ok = false;
        }
    }
    return ok;
}

std::optional<std::string> usbPortOfInterface(std::string_view interfacePath) {
    for (const auto& name : subkeyNames(kDeviceClassesKey)) {
        const std::string base = std::string(kDeviceClassesKey) + "\\" + name + "\\#";
        auto link = textAt(base, "SymbolicLink");
        if (!link || upper(*link) != upper(interfacePath)) continue;
        // Only an interface whose Control key has Linked = 1 has a port; a missing value never
        // equals 1.
        if (dwordAt(base + "\\Control", "Linked") != 1u) continue;
        if (auto number = dwordAt(base + "\\Device Parameters", "Port Number")) {
            char port[16];
            // Port number 2 gives "USB002".
            std::snprintf(port, sizeof port, "USB%03u", static_cast<unsigned>(*number));
            return std::string(port);
        }
    }
    return std::nullopt;
}

std::optional<std::string> interfaceOfUsbPort(std::string_view portName) {
    const std::string name = upper(portName);
    // Takes "USB" followed by exactly three digits in either case: "usb002" asks for port 2.
    if (name.size() != 6 || !name.starts_with("USB")) return std::nullopt;
    unsigned wanted = 0;
    for (char c : name.substr(3)) {
        if (c < '0' || c > '9') return std::nullopt;
        wanted = wanted * 10 + static_cast<unsigned>(c - '0');
    }
    for (const auto& key : subkeyNames(kDeviceClassesKey)) {
        const std::string base = std::string(kDeviceClassesKey) + "\\" + key + "\\#";
        if (dwordAt(base + "\\Control", "Linked") != 1u) continue;
        if (dwordAt(base + "\\Device Parameters", "Port Number") != wanted) continue;
        // Returns the first linked interface holding that number, in enumeration order.
        if (auto link = textAt(base, "SymbolicLink")) return link;
    }
    return std::nullopt;
}

CONFIGRET locateDevNode(DEVINST* devInst, std::optional<std::string_view> deviceId, std::uint32_t flags) {
    if (!devInst) return CR_FAILURE;
    // Flag values above the sum of the accepted flags are refused.
    if (flags > (CM_LOCATE_DEVNODE_PHANTOM | CM_LOCATE_DEVNODE_CANCELREMOVE | 4)) return CR_INVALID_FLAG;
    // No ID, an empty ID or the root ID all locate the root.
    if (!deviceId || deviceId->empty() || upper(*deviceId) == upper(kRootDeviceId)) {
        *devInst = kRootDevInst;
        return CR_SUCCESS;
    }
    // Each call enumerates the devices again, so only devices present now are found.
    for (const auto& node : presentDeviceNodes()) {
        if (upper(node.instanceId) == upper(*deviceId)) {
            *devInst = node.devInst;
            return CR_SUCCESS;
        }
    }
    return CR_NO_SUCH_DEVNODE;
}

CONFIGRET reenumerateDevNode(DEVINST devInst, std::uint32_t flags) {
    // Any known handle triggers a full rescan, not one limited to that node.
    if (flags > 0xF) return CR_INVALID_FLAG;
    if (!detail::instanceIdOf(devInst)) return CR_INVALID_DEVNODE;
    return plugAndPlayRescan() ? CR_SUCCESS : CR_FAILURE;
}

CONFIGRET getDevNodeStatus(std::uint32_t* status, std::uint32_t* problem, DEVINST devInst) {
    auto id = detail::instanceIdOf(devInst);
    if (!id || !status || !problem) return CR_INVALID_DEVNODE;
    // The root always reports started with no problem.
    if (devInst == kRootDevInst) {
        *status = DN_STARTED;
        *problem = 0;
        return CR_SUCCESS;
    }
    const auto nodes = presentDeviceNodes();
    auto node = std::find_if(nodes.begin(), nodes.end(), [&](const DeviceNode& n) { return n.devInst == devInst; });
    // A handle stays known after its device goes, so a missing device shows up here rather than as
    // an invalid handle.
    if (node == nodes.end()) return CR_NO_SUCH_DEVNODE;
    // A composite device runs on the system's own driver; a printing interface needs the
    // driver that the printer's INF installs.
    const bool hasDriver = !node->interfacePath || textAt(detail::enumKeyOf(node->instanceId), "Driver").has_value();
    // The interface counts as having a driver when its Enum key has a Driver value.
    if (hasDriver) {
        *status = DN_DRIVER_LOADED | DN_STARTED;
        *problem = 0;
    } else {
        *status = DN_HAS_PROBLEM;
        *problem = CM_PROB_FAILED_INSTALL;
    }
    return CR_SUCCESS;
}

}  // namespace kvx::platform::devices
