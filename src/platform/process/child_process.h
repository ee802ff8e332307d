// A program started as a child with an argument vector (never through a shell), whose
// standard output is read as a stream through a pipe. Its standard input is empty and its
// error output is kept aside, so that a failing child can be reported with its own words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kvx::platform {

class ChildProcess {
public:
    struct Options {
        // The child leads a process group of its own, so that it and whatever it starts can
        // be stopped together (kill(-pid())).
        bool ownProcessGroup = false;
        // The child is killed when the thread that started it ends (parent death signal), even
        // when the parent dies by SIGKILL and cleans nothing up.
        bool dieWithParent = false;
    };

    // Starts argv[0] (looked up in PATH when it has no '/') with the arguments argv[1..].
    // nullptr with a reason in `error` when it cannot be started.
    static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv, std::string* error);
    static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv, const Options& options,
                                               std::string* error);

    int pid() const { return pid_; }

    // Stops a child still running (SIGKILL, its whole group when it leads one) and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads up to buffer.size() bytes of the child's output, waiting for some: the count,
    // 0 at the end of the output, std::nullopt on a read failure.
    std::optional<std::size_t> read(std::span<std::uint8_t> buffer);

    // Waits for the child: its exit status, or -1 when a signal ended it.
    int wait();

    // What the child wrote to its error output (at most the last 4096 bytes).
    std::string errorOutput() const;

private:
    ChildProcess(int pid, int outputFd, int errorFd, bool group)
        : pid_(pid), outputFd_(outputFd), errorFd_(errorFd), group_(group) {}

    int pid_;
    int outputFd_;
    int errorFd_;
    bool group_;
    std::optional<int> status_;
};

}  // namespace kvx::platform
