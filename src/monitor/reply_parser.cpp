/*
 * Splits a printer reply into coded records and fills a ReplyList. codeValue turns the first field
 * of a record into a 16-bit code, and copyField cuts the name and value to their fixed arrays.
 * parseReply is the only caller of both, and it zeroes the list before each fill, so records from
 * an earlier reply never remain.
 */
#include <algorithm>
#include <climits>
#include <cstring>

#include "monitor/reply.h"

namespace kvx::monitor {

namespace {

// The code field read the way the printer's firmware writes it: optional blanks, an
// optional sign and decimal digits; anything after the digits is ignored. The value is
// kept to the 16 bits of the entry.
std::int16_t codeValue(std::string_view field) {
    // Only a truly empty field reads as 1; a field of blanks, or one with no digits, reads as 0.
    if (field.empty()) return 1;
    std::size_t at = 0;
    while (at < field.size() && (field[at] == ' ' || field[at] == '\t')) ++at;
    bool negative = false;
    if (at < field.size() && (field[at] == '-' || field[at] == '+')) negative = field[at++] == '-';
    long long value = 0;
    for (; at < field.size() && field[at] >= '0' && field[at] <= '9'; ++at) {
        // The clamp at INT_MAX keeps a long run of digits from overflowing. The value is then
        // wrapped to 16 bits: "70000" becomes 4464, "-5" stays -5, and a run past INT_MAX ends as
        // -1.
        value = std::min<long long>(value * 10 + (field[at] - '0'), INT_MAX);
    }
    if (negative) value = -value;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
}

template <std::size_t N>
void copyField(char (&to)[N], std::string_view from) {
    // Keeps at most N-1 bytes and always writes the NUL. The length check before memcpy avoids
    // passing the data pointer of an empty view.
    std::size_t length = std::min(from.size(), N - 1);
    if (length > 0) std::memcpy(to, from.data(), length);
    to[length] = '\0';
}

}  // namespace

// Only the first count entries are searched, and a code outside the 16-bit range never matches.
bool ReplyList::containsCode(int code) const {
    return std::any_of(begin(), end(), [code](const ReplyEntry& entry) { return entry.code == code; });
}

void parseReply(std::string_view text, ReplyList& out) {
    out = ReplyList{};
    std::size_t start = 0;
    // Stops at 30 entries. For "7,a,b,c;;" this gives code 7 with name "a" and value "b,c", then
    // an empty record that reads as code 1 with empty texts.
    while (start < text.size() && static_cast<std::size_t>(out.count) < kMaxReplyEntries) {
        std::size_t end = text.find(';', start);
        bool terminated = end != std::string_view::npos;
        std::string_view record = text.substr(start, terminated ? end - start : std::string_view::npos);
        std::string_view fields[3];
        std::size_t firstComma = record.find(',');
        fields[0] = record.substr(0, firstComma);
        if (firstComma != std::string_view::npos) {
            std::size_t secondComma = record.find(',', firstComma + 1);
            fields[1] = record.substr(firstComma + 1,
                                      secondComma == std::string_view::npos ? std::string_view::npos
                                                                            : secondComma - firstComma - 1);
            if (secondComma != std::string_view::npos) fields[2] = record.substr(secondComma + 1);
        }
        ReplyEntry& entry = out.entries[static_cast<std::size_t>(out.count)];
        entry.code = codeValue(fields[0]);
        copyField(entry.name, fields[1]);
        copyField(entry.value, fields[2]);
        ++out.count;
        // An unterminated tail is the last record. A text that ends in ";" adds no empty entry
        // after it, because start then equals the size.
        if (!terminated) break;
        start = end + 1;
    }
}

}  // namespace kvx::monitor
