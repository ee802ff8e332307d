// Printer replies are outside input: any bytes must parse into a bounded, terminated list.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "monitor/reply.h"
#include "monitor/status_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    kvx::monitor::ReplyList reply;
    kvx::monitor::parseReply(text, reply);
    // The count must stay between zero and kMaxReplyEntries, whatever the input bytes were.
    if (reply.count < 0 || reply.count > static_cast<int>(kvx::monitor::kMaxReplyEntries)) __builtin_trap();
    for (const auto& entry : reply) {
        // Each name and value must hold a terminator inside its fixed array, so every entry can be
        // read as a C string.
        if (std::memchr(entry.name, '\0', sizeof(entry.name)) == nullptr) __builtin_trap();
        if (std::memchr(entry.value, '\0', sizeof(entry.value)) == nullptr) __builtin_trap();
    }
    (void)kvx::monitor::isPrinterFree(reply);
    (void)kvx::monitor::isAccepted(reply);
    (void)kvx::monitor::hasHardError(reply);
    return 0;
}
