/*
 * Turns a row into its length-prefixed text and back, and seals or opens that text with the
 * machine key. parseRow takes only what serializeRow writes. The sealing pair wraps them and
 * overwrites the clear text once it is done with.
 */
#include "auditlog/pending_row.h"

#include <charconv>

#include "common/secrets.h"

namespace kvx::auditlog {

namespace {

// Generous bound on one text: keeps a damaged length from asking for a huge buffer.
constexpr std::size_t kMaxField = 1 << 16;

// clear() alone only sets the size to zero, so the bytes are overwritten first.
void wipe(std::string& text) {
    for (char& c : text) c = '\0';
    text.clear();
}

}  // namespace

std::string serializeRow(const Row& row) {
    std::string out;
    for (const std::string& value : row) {
        // For example, "ann" is written as "3:ann" and an empty value as "0:". Values may
        // therefore hold digits or ':' without making the text ambiguous.
        out += std::to_string(value.size());
        out += ':';
        out += value;
    }
    return out;
}

std::optional<Row> parseRow(std::string_view text) {
    Row row;
    for (std::string& value : row) {
        std::size_t length = 0;
        const char* begin = text.data();
        const char* end = text.data() + text.size();
        auto [next, error] = std::from_chars(begin, end, length);
        // Rejects text with no digits, digits not followed by ':', text that ends right after the
        // digits, and lengths above kMaxField. A leading '-' fails from_chars for an unsigned
        // type.
        if (error != std::errc() || next == begin || next == end || *next != ':' || length > kMaxField) {
            return std::nullopt;
        }
        // Skips the digits and the ':'. For example, "3:ann0:" leaves "ann0:", and after the value
        // is taken, "0:" remains.
        text.remove_prefix(static_cast<std::size_t>(next - begin) + 1);
        if (text.size() < length) return std::nullopt;
        value.assign(text.substr(0, length));
        text.remove_prefix(length);
    }
    // Bytes left after the seventh value make the whole record invalid.
    if (!text.empty()) return std::nullopt;
    return row;
}

std::optional<std::string> sealRow(const Row& row) {
    std::string clear = serializeRow(row);
    auto sealed = ProtectSecret(clear);
    // The clear text is wiped whether sealing succeeded or not.
    wipe(clear);
    return sealed;
}

std::optional<Row> openSealedRow(std::string_view line) {
    auto clear = RevealSecret(line);
    if (!clear) return std::nullopt;
    auto row = parseRow(*clear);
    // Wiped whether parsing succeeded or not.
    wipe(*clear);
    return row;
}

}  // namespace kvx::auditlog
