/*
 * Reads the simulated printer records in the machine root's devices/usbprint folder, where each
 * subfolder names a device and its hardware_id and endpoint files give its ids and socket
 * endpoint. readSimulatedRecords lists the subfolders in sorted order and keeps only those
 * readSimulatedRecord accepts. pipeSocketName turns an endpoint and a pipe name into the abstract
 * socket name that both the device and the host use.
 */
#include "platform/devices/sim_record.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/devices/device_path.h"
#include "platform/fs/machine_root.h"

namespace kvx::platform::devices::detail {

std::filesystem::path simulatedRecordsFolder() {
    return machineRoot() / "devices" / "usbprint";
}

namespace {

std::optional<std::string> readWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits into lines, dropping a trailing carriage return and every empty line, so a file written
// with CRLF endings or a final newline gives the same list.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

}  // namespace

std::optional<SimulatedRecord> readSimulatedRecord(std::string_view name) {
    if (!isSafeRecordName(name)) return std::nullopt;
    auto folder = simulatedRecordsFolder() / std::string(name);
    auto ids = readWhole(folder / "hardware_id");
    auto endpoint = readWhole(folder / "endpoint");
    // A record counts only when both files exist and it has at least one id and a non-empty first
    // endpoint line; a record still being written lacks the endpoint file and is skipped.
    if (!ids || !endpoint) return std::nullopt;
    auto endpointLines = lines(*endpoint);
    SimulatedRecord record{std::string(name), lines(*ids), endpointLines.empty() ? "" : endpointLines.front()};
    if (record.hardwareIds.empty() || record.endpoint.empty()) return std::nullopt;
    return record;
}

std::vector<SimulatedRecord> readSimulatedRecords() {
    std::vector<SimulatedRecord> records;
    std::error_code error;
    std::vector<std::string> names;
    // With the error_code form, a missing or unreadable folder ends the loop at once and gives an
    // empty list instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(simulatedRecordsFolder(), error)) {
        if (entry.is_directory(error)) names.push_back(entry.path().filename().string());
    }
    // Directory order is the file system's; the lookup takes the first match, so make the
    // order one a user can predict.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        if (auto record = readSimulatedRecord(name)) records.push_back(std::move(*record));
    }
    return records;
}

std::string pipeSocketName(std::string_view endpoint, std::string_view pipeName) {
    return "kvx520-usbprint-" + std::string(endpoint) + "-" + std::string(pipeName);
}

}  // namespace kvx::platform::devices::detail
