// Named mutexes within a machine root: a lock file under <root>/.kvx/mutex, held with an
// advisory lock (flock), so the holder's end (even by a crash) releases it. Names compare
// with letter case, as the platform's object names do. The lock is not inherited by
// programs the holder starts.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kvx::platform {

class NamedMutex {
public:
    // Creates or opens the mutex `name` and tries to own it without waiting.
    // `alreadyExisted()` then says what the platform's ERROR_ALREADY_EXISTS says: another
    // process (or another NamedMutex in this one) holds it. When the lock file cannot be
    // made at all, neither owned() nor alreadyExisted() holds and failed() does (the
    // platform's null handle), with the last error set.
    static NamedMutex create(std::string_view name);
    // The same, waiting up to `timeout` while another holder has it (the platform's
    // WaitForSingleObject on a named mutex with a time-out). After the time-out the result
    // says alreadyExisted(). `sleep` stands for the waits between two tries (tests).
    static NamedMutex wait(std::string_view name, std::chrono::milliseconds timeout,
                           const std::function<void(std::chrono::milliseconds)>& sleep = {});

    NamedMutex(NamedMutex&&) noexcept;
    NamedMutex& operator=(NamedMutex&&) noexcept;
    ~NamedMutex();

    bool owned() const;
    bool alreadyExisted() const;
    bool failed() const;
    // Gives up ownership; later calls do nothing.
    void release();

private:
    struct State;
    explicit NamedMutex(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace kvx::platform
