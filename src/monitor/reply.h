// Printer replies: a list of coded records, "code,name,value;" after one another.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kvx::monitor {

inline constexpr std::size_t kMaxReplyEntries = 30;
inline constexpr std::size_t kReplyNameSize = 16;   // 15 characters and the NUL
inline constexpr std::size_t kReplyValueSize = 32;  // 31 characters and the NUL

// One parsed record; a field longer than its place is cut to fit.
struct ReplyEntry {
    std::int16_t code;
    char name[kReplyNameSize];
    char value[kReplyValueSize];

    std::string_view nameText() const { return std::string_view(name); }
    std::string_view valueText() const { return std::string_view(value); }
};
static_assert(sizeof(ReplyEntry) == 50);
static_assert(offsetof(ReplyEntry, name) == 2);
static_assert(offsetof(ReplyEntry, value) == 18);

struct ReplyList {
    int count = 0;
    std::array<ReplyEntry, kMaxReplyEntries> entries{};

    const ReplyEntry* begin() const { return entries.data(); }
    const ReplyEntry* end() const { return entries.data() + count; }
    bool containsCode(int code) const;
};

// Clears `out` and fills it from `text`: a "," ends the code (an empty code reads as 1),
// the next "," ends the name, further commas belong to the value, and ";" ends the record.
// The scan stops after 30 records; a last record without ";" still counts.
void parseReply(std::string_view text, ReplyList& out);

}  // namespace kvx::monitor
