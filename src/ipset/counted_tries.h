// The tool's rule for sending: up to three tries, and a command that needs the third try
// counts as not sent (the printer may well have taken it; the tool reports a failure and a
// new query shows what the printer holds).
#pragma once

#include <functional>

namespace kvx::ipset {

enum class TryOutcome { Done, Again, Failed };

inline constexpr int kMaxTries = 3;
inline constexpr int kCountedTries = 2;

// Runs `attempt` until it is Done or Failed, at most kMaxTries times; true when it was
// Done within kCountedTries.
inline bool countedTries(const std::function<TryOutcome()>& attempt) {
    for (int tryNumber = 1; tryNumber <= kMaxTries; ++tryNumber) {
        TryOutcome outcome = attempt();
        if (outcome == TryOutcome::Done) return tryNumber <= kCountedTries;
        if (outcome == TryOutcome::Failed) return false;
    }
    return false;
}

}  // namespace kvx::ipset
