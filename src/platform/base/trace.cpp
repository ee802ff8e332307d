/*
 * Every public trace call first checks the process-wide level with passes() and formats nothing
 * unless the message gets through. The finished text then goes to emit(), which calls the current
 * sink while holding the recursive lock. The sink is a function-local static filled from
 * environmentTraceSink() on first use, so KVX520_TRACE is read once, at the first trace or the
 * first sink change. setTraceSink swaps sinks under that same lock. TraceCapture uses it to
 * install a sink that appends to its text, and puts the previous sink back when it is destroyed.
 */
#include "platform/base/trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace kvx::platform {

namespace {

// The level starts at kTraceLevelVerbose, so verbose and error messages both pass until
// setDebugLevel raises it. Loads and stores are relaxed because the level orders no other data.
std::atomic<int> gDebugLevel{kTraceLevelVerbose};

// One lock both guards the sink and serialises its calls, so a sink being replaced is
// never still running on another thread. Recursive, because a sink may itself trace.
std::recursive_mutex& sinkMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

TraceSink& currentSink() {
    static TraceSink sink = environmentTraceSink();
    return sink;
}

// A message passes when the level is at most its own. At level 3, a verbose (1) message is dropped
// and an error (3) message is written.
bool passes(int level) { return gDebugLevel.load(std::memory_order_relaxed) <= level; }

// Formats in two passes. vsnprintf first measures on a copy, since using a va_list consumes it. It
// then writes into a buffer one byte longer for the terminator, which resize drops. A format
// yielding no text, or an encoding error, gives "".
std::string vformat(const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void emit(std::string_view message) {
    std::lock_guard lock(sinkMutex());
    if (TraceSink& sink = currentSink()) sink(message);
}

}  // namespace

int debugLevel() { return gDebugLevel.load(std::memory_order_relaxed); }

void setDebugLevel(int level) { gDebugLevel.store(level, std::memory_order_relaxed); }

TraceSink setTraceSink(TraceSink sink) {
    std::lock_guard lock(sinkMutex());
    // The old sink comes out and the new one goes in under the lock that emit holds, so no message
    // reaches a half-replaced sink.
    TraceSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

TraceSink environmentTraceSink() {
    const char* value = std::getenv("KVX520_TRACE");
    // An unset variable, an empty one or "0" means no sink. Any other value, such as "yes", sends
    // traces to stderr.
    if (value == nullptr || value[0] == '\0' || std::strcmp(value, "0") == 0) return {};
    return [](std::string_view message) {
        std::fwrite(message.data(), 1, message.size(), stderr);
        std::fflush(stderr);
    };
}

void traceMessage(int level, std::string_view message) {
    if (passes(level)) emit(message);
}

void tracef(int level, const char* format, ...) {
    if (!passes(level)) return;
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    emit(text);
}

void Tracer::verbose(const char* format, ...) const {
    if (!passes(kTraceLevelVerbose)) return;
    va_list args;
    va_start(args, format);
    // The prefix goes before the formatted text: with prefix "UI:  " and format "x\n" the line is
    // "UI:  x\n".
    std::string text = prefix_ + vformat(format, args);
    va_end(args);
    emit(text);
}

void Tracer::error(const char* format, ...) const {
    if (!passes(kTraceLevelError)) return;
    va_list args;
    va_start(args, format);
    std::string text = std::string("ERROR ") + prefix_ + vformat(format, args);
    va_end(args);
    emit(text);
}

TraceCapture::TraceCapture() {
    // The lambda holds this, which is why copying is deleted. Nested captures must end in reverse
    // order of creation, so each destructor restores the sink that was current before it.
    previous_ = setTraceSink([this](std::string_view message) { text_.append(message); });
}

TraceCapture::~TraceCapture() { setTraceSink(std::move(previous_)); }

}  // namespace kvx::platform
