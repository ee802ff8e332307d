// The device side of a simulated USB printer: registers the device in the machine root so
// that the lookup of usb_print.h finds it, takes in what the host writes to "\PIPE00" and
// hands the host queued messages when it reads "\PIPE01". The printer simulator drives it;
// nothing here waits. Creating and destroying a device are its arrival and removal for Plug
// and Play: each runs a rescan (plug_and_play.h), so its registry traces appear and its
// port link goes as they do when a printer is plugged in and out.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::platform::devices {

class SimulatedUsbDevice {
public:
    // Registers device `name` (letters, digits, '-' and '_') with its hardware ids, most
    // specific first, in the current machine root. nullptr when the record or the
    // endpoints cannot be made, or a device of that name is already served.
    static std::unique_ptr<SimulatedUsbDevice> create(std::string_view name, std::vector<std::string> hardwareIds);

    ~SimulatedUsbDevice();  // removes the record: the device is unplugged
    SimulatedUsbDevice(const SimulatedUsbDevice&) = delete;
    SimulatedUsbDevice& operator=(const SimulatedUsbDevice&) = delete;

    // The interface path the lookup reports for this device.
    const std::string& devicePath() const { return devicePath_; }

    // Accepts new pipe connections and takes in every write and read request that has
    // arrived, without waiting. Returns the host's writes in the order they arrived.
    std::vector<std::string> service();

    // Queues a message for the host; it goes out in pieces as large as the host's reads,
    // one piece per read the host starts.
    void queueToHost(std::string message);
    std::size_t queuedToHost() const { return toHost_.size(); }
    // Forgets queued messages (the printer was reset).
    void clearQueue() { toHost_.clear(); }

    // Closes every open pipe connection, as a printer does when it drops off the bus for a
    // moment; the record stays, so the next open succeeds.
    void dropConnections();

    // Whether some read of the host is waiting for data.
    bool hostIsReading() const;

private:
    struct Endpoints;
    SimulatedUsbDevice(std::string name, std::unique_ptr<Endpoints> endpoints, std::string devicePath);
    void deliver();

    std::string name_;
    std::unique_ptr<Endpoints> endpoints_;
    std::string devicePath_;
    std::deque<std::string> toHost_;
};

}  // namespace kvx::platform::devices
