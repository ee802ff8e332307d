// `CVornUsb`: the USB build's command link over the two pipes of the printer's USB
// printer-class interface. One instance per process; every wait goes through the clock it
// is given.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "monitor/device_link.h"
#include "platform/devices/clock.h"
#include "platform/devices/usb_print.h"

namespace kvx::monitor {

inline constexpr std::size_t kReceiveBufferSize = 512;
inline constexpr std::size_t kMaxPathLength = 260;  // including the NUL

class CVornUsb final : public DeviceLink {
public:
    enum PipeSet : int { kWritePipe = 1, kReadPipe = 2, kBothPipes = 3 };

    // `vendorId` and `productId` are the configured four hexadecimal digits each.
    CVornUsb(std::string_view vendorId, std::string_view productId, platform::Clock& clock,
             platform::devices::DeviceSources sources = {});
    ~CVornUsb() override;

    // "usb\vid_xxxx&pid_yyyy&rev_0001&mi_00", lower case.
    const std::string& expectedHardwareId() const { return expectedId_; }

    // Looks for the printer; the port number is accepted and not used. The connected flag.
    int find(int portNumber);
    // Opens the write pipe, the read pipe or both: nonzero when the last one asked for is open.
    int open(int pipes);
    void close();
    // Writes all of `bytes` in up to `tries` writes: the connected flag, or 0 when bytes
    // were left over (which also clears the flag).
    int write(std::string_view bytes, int tries);
    // One timed read into the receive buffer: the length of the text, 0 on timeout.
    int read();
    void parse(std::string_view text);

    int exchange(std::string_view command, int attempts) override;
    int post(std::string_view command, int tries) override;
    const ReplyList& replies() const override { return replies_; }
    bool connected() const override { return connected_ != 0; }
    void markLost() override { connected_ = 0; }
    void drainPending() override;

    const std::string& writePipePath() const { return writePipePath_; }
    const std::string& readPipePath() const { return readPipePath_; }
    std::string_view receivedText() const;

private:
    int readAndParse();

    std::string expectedId_;
    platform::Clock& clock_;
    platform::devices::DeviceSources sources_;
    int connected_ = 0;
    std::unique_ptr<platform::devices::UsbPipe> writePipe_;
    std::unique_ptr<platform::devices::UsbPipe> readPipe_;
    std::string writePipePath_;
    std::string readPipePath_;
    // One byte more than a read takes, so the text is always terminated.
    std::array<char, kReceiveBufferSize + 1> receive_{};
    ReplyList replies_;
};

}  // namespace kvx::monitor
