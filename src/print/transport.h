// How a spooled job reaches its target: one transport per kind of target (a file, a TCP
// printer, a USB printer), each in its own file behind this interface.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "print/print.h"

namespace kvx::print {

// A printer that takes no byte of the job for this long has stopped reading it: the job fails
// with a message saying so. Long enough for a printer warming up or busy with a page.
constexpr int kPrinterStallSeconds = 30;

// The spooled job as a transport sees it: where it lies, and its bytes handed out in chunks
// in order (the progress of sending is reported as they go).
class SpooledJob {
public:
    virtual ~SpooledJob() = default;
    virtual const std::filesystem::path& path() const = 0;
    virtual std::uint64_t size() const = 0;
    // Calls `send` with every chunk in order; false (with `error` set by `send` or by the
    // reading) as soon as one fails.
    virtual bool forEachChunk(const std::function<bool(std::span<const char>)>& send, std::string* error) = 0;
};

class Transport {
public:
    virtual ~Transport() = default;
    // Where the job is spooled: next to a file output, so that delivering it is a rename;
    // else a temporary folder.
    virtual std::filesystem::path spoolFolder() const = 0;
    // The spool's file name in that folder, made unique by `unique`.
    virtual std::string spoolName(const std::string& unique) const { return "kvx520-job-" + unique + ".spool"; }
    // Delivers the whole spooled job. False with a one-line reason.
    virtual bool deliver(SpooledJob& job, const ProgressFn& progress, std::string* error) = 0;
};

std::unique_ptr<Transport> fileTransport(std::filesystem::path file);

// What a file output names once its symbolic links are followed.
struct FileTarget {
    enum class Kind {
        Missing,       // nothing there yet: the job makes a new file
        Regular,       // an existing file: replaced whole, keeping its mode and owner
        WriteThrough,  // a device or a FIFO: opened and written
        Folder,        // refused
        Unusable,      // refused; `problem` says why
    };
    Kind kind = Kind::Missing;
    std::filesystem::path path;  // the final target
    unsigned mode = 0;           // permission bits, owner and group of an existing target
    unsigned uid = 0;
    unsigned gid = 0;
    std::string problem;
};
FileTarget resolveFileTarget(const std::filesystem::path& file);

// The folder for spools of jobs that go to a printer or a device.
std::filesystem::path temporaryFolder();
std::unique_ptr<Transport> tcpTransport(std::string host, std::uint16_t port);
std::unique_ptr<Transport> usbTransport();

// The transport of a target.
std::unique_ptr<Transport> transportFor(const OutputTarget& target);

// Writes all of `bytes` through `writeSome`, which takes what it can and says how much
// (nothing or 0: the peer stopped taking data). False when the peer stopped.
bool writeAll(std::string_view bytes, const std::function<std::optional<std::size_t>(std::string_view)>& writeSome);

}  // namespace kvx::print
