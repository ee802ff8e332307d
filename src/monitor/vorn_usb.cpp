/*
 * Finds the printer among the USB print devices by its hardware id, remembers the paths of its
 * write and read pipes, and runs the DeviceLink command exchanges over them. find must succeed
 * first: exchange, post and drainPending return at once while the connected flag is 0. Each of
 * these three opens the pipes it needs and closes both before it returns, so no pipe stays open
 * between calls. Replies are read into a fixed receive buffer and parsed into the list that
 * replies() returns.
 */
#include "monitor/vorn_usb.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kvx::monitor {

namespace {

using platform::Millis;
namespace devices = platform::devices;

// Timing of one exchange attempt: a read waits up to 100 ms, and an empty first read is retried up
// to 10 times with a 500 ms sleep before each try. An unanswered attempt therefore sleeps 5 s and
// spends up to 1.1 s more in reads.
constexpr Millis kReadWait{100};
constexpr Millis kRetryWait{500};
constexpr Millis kDrainFirstWait{50};
constexpr int kRetryReads = 10;
// Each command gets three write calls to push out all of its bytes.
constexpr int kCommandWriteTries = 3;

// Lower-cases byte by byte through unsigned char, as std::tolower requires for bytes above 127.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

// With vendor "ABCD" and product "12EF", the expected id is
// "usb\vid_abcd&pid_12ef&rev_0001&mi_00".
CVornUsb::CVornUsb(std::string_view vendorId, std::string_view productId, platform::Clock& clock,
                   devices::DeviceSources sources)
    : expectedId_(lower("usb\\vid_" + std::string(vendorId) + "&pid_" + std::string(productId) + "&rev_0001&mi_00")),
      clock_(clock),
      sources_(std::move(sources)) {}

CVornUsb::~CVornUsb() { close(); }

// The flag is cleared first, so every early return reports not connected. A successful search
// replaces both pipe paths, while a failed one keeps the old paths.
int CVornUsb::find(int /*portNumber*/) {
    connected_ = 0;
    auto devices = devices::enumerateUsbPrintDevices(sources_);
    if (!devices) return connected_;
    const devices::UsbPrintDevice* match = nullptr;
    for (const auto& device : *devices) {
        if (device.hardwareIds.empty()) continue;
        // The property is read into 1024 bytes; only its first id takes part.
        std::string id = lower(device.hardwareIds.front().substr(0, 1023));
        // A device that reports a shorter id (no revision or interface part) still matches.
        if (!id.empty() && expectedId_.compare(0, id.size(), id) == 0) {
            // The first device that matches wins. If that device has no interface paths, the
            // search ends without a connection.
            match = &device;
            break;
        }
    }
    if (match == nullptr || match->interfacePaths.empty()) return connected_;
    const std::string& devicePath = match->interfacePaths.front();
    std::string writePath = devicePath + "\\" + std::string(devices::kWritePipeName);
    std::string readPath = devicePath + "\\" + std::string(devices::kReadPipeName);
    // The pipe paths have fixed places of 260 characters; a path that does not fit there
    // cannot be used, rather than being cut into another device's name.
    if (writePath.size() >= kMaxPathLength || readPath.size() >= kMaxPathLength) return connected_;
    writePipePath_ = std::move(writePath);
    readPipePath_ = std::move(readPath);
    // The device is probed with shared read and write access, and only a successful probe sets the
    // flag to 1.
    if (devices::probeDevice(devicePath, devices::kShareRead | devices::kShareWrite)) connected_ = 1;
    return connected_;
}

// close() drops both pipes, so reopening a pipe that is already open also closes the other one.
// With kBothPipes, the result reflects only the read pipe.
int CVornUsb::open(int pipes) {
    int last = 0;
    if (pipes & kWritePipe) {
        if (writePipe_) close();
        writePipe_ = devices::openPipe(writePipePath_, devices::PipeAccess::Write, devices::kShareWrite);
        last = writePipe_ ? 1 : 0;
    }
    if (pipes & kReadPipe) {
        if (readPipe_) close();
        readPipe_ = devices::openPipe(readPipePath_, devices::PipeAccess::Read, devices::kShareRead);
        last = readPipe_ ? 1 : 0;
    }
    return last;
}

void CVornUsb::close() {
    writePipe_.reset();
    readPipe_.reset();
}

int CVornUsb::write(std::string_view bytes, int tries) {
    if (!writePipe_) return 0;
    std::size_t done = 0;
    // A write that fails still uses up a try. For example, 300 bytes written as 200 and then 100
    // finish in two of the three tries.
    for (int attempt = 0; attempt < tries && done < bytes.size(); ++attempt) {
        auto written = writePipe_->write(bytes.substr(done));
        if (written) done += *written;
    }
    if (done != bytes.size()) {
        connected_ = 0;
        return 0;
    }
    return connected_;
}

// The buffer is cleared before each read, so the text ends at the first NUL. Bytes after an
// embedded NUL are not counted, and a failed or timed-out read returns 0.
int CVornUsb::read() {
    receive_.fill('\0');
    if (!readPipe_) return 0;
    auto got = readPipe_->read(std::span<char>(receive_.data(), kReceiveBufferSize), clock_, kReadWait);
    if (!got) return 0;
    return static_cast<int>(std::strlen(receive_.data()));
}

std::string_view CVornUsb::receivedText() const { return std::string_view(receive_.data()); }

void CVornUsb::parse(std::string_view text) { parseReply(text, replies_); }

// parse replaces the reply list each time, so afterwards the list holds only this read's records.
int CVornUsb::readAndParse() {
    int length = read();
    parse(std::string_view(receive_.data(), static_cast<std::size_t>(length)));
    return replies_.count;
}

int CVornUsb::exchange(std::string_view command, int attempts) {
    if (connected_ == 0) return 0;
    if (open(kWritePipe) == 0 || open(kReadPipe) == 0) {
        close();
        return 0;
    }
    // Cleared up front, so an exchange in which no write succeeds leaves no replies from an
    // earlier command.
    replies_.count = 0;
    int result = 0;
    bool replied = false;
    for (int attempt = 0; attempt < attempts && !replied; ++attempt) {
        result = write(command, kCommandWriteTries);
        if (result == 0) continue;
        readAndParse();
        for (int retry = 0; retry < kRetryReads && replies_.count == 0; ++retry) {
            clock_.sleep(kRetryWait);
            readAndParse();
        }
        if (replies_.count == 0) continue;
        // Each attempt that timed out may still be answered: take those late replies off
        // the pipe now, so that they are not read as the answer to the next command.
        for (int earlier = 0; earlier < attempt; ++earlier) {
            // When attempt 2 (the third) is answered, two more reads are taken, one for each
            // earlier attempt. They call read() rather than readAndParse(), so the parsed answer
            // in replies_ is kept.
            clock_.sleep(kDrainFirstWait);
            int length = read();
            for (int retry = 0; retry < kRetryReads && length == 0; ++retry) {
                clock_.sleep(kRetryWait);
                length = read();
            }
        }
        replied = true;
    }
    // The pipes are closed on every way out. The result is the connected flag from the last write,
    // or 0 when no attempt got a reply.
    close();
    return replied ? result : 0;
}

// Opens only the write pipe; no reply is read here.
int CVornUsb::post(std::string_view command, int tries) {
    if (connected_ == 0) return 0;
    if (open(kWritePipe) == 0) {
        close();
        return 0;
    }
    int result = write(command, tries);
    close();
    return result;
}

void CVornUsb::drainPending() {
    if (connected_ == 0) return;
    // Bounded, so that a printer that never stops talking cannot hold the monitor here.
    constexpr int kMaxDrainReads = 64;
    if (open(kReadPipe) != 0) {
        // Reads until a read comes back empty, at most 64 times, and discards what it reads.
        for (int reads = 0; reads < kMaxDrainReads && read() > 0; ++reads) {
        }
    }
    close();
}

}  // namespace kvx::monitor
