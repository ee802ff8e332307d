// Debugger-output traces: the only diagnostics the components write.
//
// A process-wide debug level (initially 1) gates the messages: a message of level n is
// written when the level is at most n. The output goes to a sink; by default there is no
// sink (as with no debugger attached) unless KVX520_TRACE=1, which sends traces to stderr.
// Tests install their own sink to capture what a component traced.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kvx::platform {

inline constexpr int kTraceLevelVerbose = 1;
inline constexpr int kTraceLevelError = 3;

int debugLevel();
void setDebugLevel(int level);

using TraceSink = std::function<void(std::string_view message)>;

// Replaces the sink; returns the previous one. An empty sink turns traces off.
// Safe against concurrent traces: once it returns, the old sink is no longer being called.
// Messages are handed to the sink one at a time, never concurrently.
TraceSink setTraceSink(TraceSink sink);

// The sink a process starts with: stderr when KVX520_TRACE is set to anything but "" or
// "0", otherwise none.
TraceSink environmentTraceSink();

// Writes `message` as it stands (the caller includes its component prefix and line end).
void traceMessage(int level, std::string_view message);

// printf-style formatting of one trace line; formats only when the level lets it through.
void tracef(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A component's traces: the prefix ("OEMUNI:  ", "UI:  ") goes before each message and
// "ERROR " before the prefix of error messages. verbose() traces at kTraceLevelVerbose,
// error() at kTraceLevelError; the format supplies its own line end.
class Tracer {
public:
    explicit constexpr Tracer(const char* prefix) : prefix_(prefix) {}
    void verbose(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void error(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    const char* prefix() const { return prefix_; }

private:
    const char* prefix_;
};

// Captures traces for the lifetime of the object (tests); restores the previous sink after.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;
    const std::string& text() const { return text_; }
    bool contains(std::string_view needle) const { return text_.find(needle) != std::string::npos; }
    void clear() { text_.clear(); }

private:
    std::string text_;
    TraceSink previous_;
};

}  // namespace kvx::platform
