// Named mutexes within a machine root: a lock file under the root, held with an advisory
// lock, so the holder's end (even by a crash) releases it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kvx::platform {

class NamedMutex {
public:
    // Creates or opens the mutex `name` and tries to own it without waiting.
    // `alreadyExisted()` then says what the platform's ERROR_ALREADY_EXISTS says: another
    // process (or another NamedMutex in this one) holds it.
    static NamedMutex create(std::string_view name);

    NamedMutex(NamedMutex&&) noexcept;
    NamedMutex& operator=(NamedMutex&&) noexcept;
    ~NamedMutex();

    bool owned() const;
    bool alreadyExisted() const { return !owned(); }
    void release();

private:
    struct State;
    explicit NamedMutex(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace kvx::platform
