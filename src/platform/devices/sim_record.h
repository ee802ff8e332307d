// The machine-root record of a simulated USB printer.
//
// <root>/devices/usbprint/<name>/hardware_id   the device's hardware ids, one per line
// <root>/devices/usbprint/<name>/endpoint      the name of its local socket endpoint
//
// The simulator that serves the device writes the record when it starts and removes it
// when it stops. Each pipe is a sequenced-packet socket in the abstract namespace
// ("kvx520-usbprint-<endpoint>-PIPE00" and "…-PIPE01"), so a record never leaves a stale
// socket file behind and the root's path length does not matter.
//
// On the read pipe the host asks for each transfer, as a USB host does: it sends 'R'
// followed by the decimal size of its buffer when a read starts, and 'C' when it gives
// the read up. The device answers a request with at most that many bytes of its oldest
// queued message; the rest of the message and every message nobody asked for stay in the
// device, as they do in a real printer.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/unix_socket.h"

namespace kvx::platform::devices::detail {

inline constexpr char kReadRequest = 'R';
inline constexpr char kReadCancel = 'C';
// One message on the wire at most; longer writes go out in pieces.
inline constexpr std::size_t kMaxMessage = 64 * 1024;

std::filesystem::path simulatedRecordsFolder();

struct SimulatedRecord {
    std::string name;
    std::vector<std::string> hardwareIds;
    std::string endpoint;
};

std::vector<SimulatedRecord> readSimulatedRecords();
std::optional<SimulatedRecord> readSimulatedRecord(std::string_view name);

std::string pipeSocketName(std::string_view endpoint, std::string_view pipeName);

}  // namespace kvx::platform::devices::detail
