// The monitor's command link to the printer: send a command and read the reply records.
//
// The USB build talks over the printer's USB pipes (CVornUsb); the network build's monitor
// has no link of its own and learns the printer state from the shared files, so its link
// does nothing and reports success.
#pragma once

#include <string_view>

#include "monitor/reply.h"

namespace kvx::monitor {

class DeviceLink {
public:
    virtual ~DeviceLink() = default;

    // Sends `command` and reads its reply, for up to `attempts` attempts: 1 when a reply
    // was parsed into replies(), else 0.
    virtual int exchange(std::string_view command, int attempts) = 0;
    // Sends `command` with up to `tries` writes, reading nothing: 1 when it went out.
    virtual int post(std::string_view command, int tries) = 0;
    // The last parsed reply.
    virtual const ReplyList& replies() const = 0;

    virtual bool connected() const = 0;
    // The printer stopped answering sensibly: every exchange fails until the next lookup.
    virtual void markLost() = 0;
    // Reads and throws away whatever the printer still has waiting for the host.
    virtual void drainPending() = 0;
};

// The network build's link.
class NetworkMonitorLink final : public DeviceLink {
public:
    int exchange(std::string_view, int) override { return 1; }
    int post(std::string_view, int) override { return 1; }
    const ReplyList& replies() const override { return empty_; }
    bool connected() const override { return true; }
    void markLost() override {}
    void drainPending() override {}

private:
    ReplyList empty_;
};

}  // namespace kvx::monitor
