// Restores environment variables a test changes.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace kvx::test {

// Snapshots the named variables when built and, when destroyed, puts each back with setenv or
// removes it with unsetenv if it was unset; copying is deleted so a snapshot is restored only
// once.
class EnvGuard {
public:
    explicit EnvGuard(std::vector<std::string> names) {
        for (auto& name : names) {
            const char* value = std::getenv(name.c_str());
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
    }
    ~EnvGuard() {
        for (auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    // Each name paired with its value at construction; nullopt marks a variable that was unset.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace kvx::test
