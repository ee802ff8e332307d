// Where a job stream goes. The stream is spooled to a file first; delivery sends it to the
// printer (or renames it into place) only once the whole job is there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "print/interrupt.h"
#include "print/print.h"
#include "print/transport.h"

namespace kvx::print {

// Looks at a file output before anything is rendered: a folder, or a file that is one of the
// inputs (the same file by device and inode, whatever links lead to it), is refused. The
// reason ("FILE: ..."), or nullopt when the output can be used.
std::optional<std::string> refuseFileOutput(const std::filesystem::path& output,
                                            const std::vector<std::filesystem::path>& inputs);

class JobOutput final : public SpooledJob {
public:
    // Opens the spool for `target`. nullptr with a reason when it cannot be made.
    static std::unique_ptr<JobOutput> open(const OutputTarget& target, std::string* error);
    ~JobOutput();  // removes a spool that was not delivered
    JobOutput(const JobOutput&) = delete;
    JobOutput& operator=(const JobOutput&) = delete;

    std::size_t write(std::span<const std::uint8_t> bytes);
    bool spoolFailed() const { return failed_; }
    std::uint64_t size() const override { return size_; }
    const std::filesystem::path& path() const override { return spoolPath_; }
    bool forEachChunk(const std::function<bool(std::span<const char>)>& send, std::string* error) override;
    // Marks the end of a page at the current size (for the progress of sending).
    void endPage() { pageEnds_.push_back(size_); }

    // Sends the spool to the target through its transport. false with a one-line reason.
    bool deliver(const ProgressFn& progress, std::string* error);

private:
    JobOutput(std::unique_ptr<Transport> transport, std::filesystem::path spool, int fd);

    std::unique_ptr<Transport> transport_;
    ProgressFn progress_;  // while delivering
    bool reported_ = false;  // the sending reported its progress chunk by chunk
    std::filesystem::path spoolPath_;
    int spool_ = -1;  // made by us alone (O_EXCL), readable by the owner only
    std::unique_ptr<RemoveOnStop> removedOnStop_;
    bool failed_ = false;
    bool delivered_ = false;
    std::uint64_t size_ = 0;
    std::vector<std::uint64_t> pageEnds_;
};

}  // namespace kvx::print
