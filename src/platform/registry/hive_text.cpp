/*
 * Converts registry keys to and from an INI-like text. parseHive reads "[path]" headers into
 * StoredKey records, with an optional security descriptor taken from a ";security=" line and the
 * values from "name=data" lines. formatHive writes the records back in the same form, with "@"
 * standing for the empty name. encodeValueData chooses between "dword:" with eight hex digits,
 * plain text when that reads back exactly, and "hex(type):" bytes. decodeValueData reverses this
 * after cooking the value the way the profile read does, and falls back to a string value when a
 * prefix does not parse. Repeated key paths and value names, compared after ASCII case folding,
 * keep only their first occurrence.
 */
#include "platform/registry/hive_text.h"

#include <cstdio>
#include <unordered_set>

#include "platform/base/codepage.h"
#include "platform/profile/ini_text.h"

namespace kvx::platform::registry::detail {

namespace {

// The line starts with ';', so the INI reader skips it as a comment; parseHive looks for it before
// its own comment skip.
constexpr std::string_view kSecurityLine = ";security=";
// storableValueName refuses a real value named "@", so this marker in the file always means the
// empty name.
constexpr std::string_view kDefaultValueName = "@";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool startsWithFolded(std::string_view text, std::string_view prefix) {
    // Only the text is folded, so prefix must be given in lowercase; "DWORD:1" then matches
    // "dword:".
    return text.size() >= prefix.size() && foldCase(text.substr(0, prefix.size())) == prefix;
}

// True when the text survives a round trip through code page 936; a character the code page cannot
// hold would come back changed.
bool fitsCodePage(std::string_view utf8) { return cp936ToUtf8(utf8ToCp936(utf8)) == utf8; }

// A string that reads back exactly when written as plain text.
bool plainTextSafe(std::string_view text) {
    if (text.empty()) return true;
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
    // cookValue drops surrounding blanks, so blanks at either end would be lost when the value is
    // read back.
    if (isBlank(text.front()) || isBlank(text.back())) return false;
    // Any leading quote is refused, even an unmatched one, because a matching pair would be
    // stripped on reading.
    if (text.front() == '"' || text.front() == '\'') return false;
    // Text with one of these prefixes would be decoded as a number or as bytes instead of as text.
    if (startsWithFolded(text, "dword:") || startsWithFolded(text, "hex")) return false;
    return fitsCodePage(text);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::vector<std::uint8_t>> parseHexBytes(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    text = trim(text);
    // Empty or blank text gives zero bytes, so "hex:" on its own reads as empty binary data.
    if (text.empty()) return bytes;
    std::size_t i = 0;
    while (true) {
        // Each byte must be exactly two hex digits, with single commas between bytes and no inner
        // blanks: "0a,ff" gives {0x0a, 0xff}, while "0a,", "a" and "0a ,ff" all fail.
        if (i + 2 > text.size()) return std::nullopt;
        int high = hexDigit(text[i]);
        int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        i += 2;
        if (i == text.size()) return bytes;
        if (text[i] != ',') return std::nullopt;
        ++i;
    }
}

std::optional<std::uint32_t> parseHexNumber(std::string_view text, std::size_t maxDigits) {
    // With at most 8 digits the number fits 32 bits and cannot overflow; "ffffffff" is the largest
    // accepted.
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    std::uint32_t number = 0;
    for (char c : text) {
        int digit = hexDigit(c);
        if (digit < 0) return std::nullopt;
        number = number * 16 + static_cast<std::uint32_t>(digit);
    }
    return number;
}

}  // namespace

std::string foldCase(std::string_view text) {
    // Only ASCII letters are folded; bytes from 0x80 up are left as they are.
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::vector<std::string> splitKeyPath(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Empty parts are dropped, so "\A\\B\" gives {"A", "B"}.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\') {
            if (i > start) parts.emplace_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

bool storableValueName(std::string_view name) {
    if (name.empty()) return true;
    if (name == kDefaultValueName) return false;
    if (name.find_first_of(std::string_view("=\r\n\0", 4)) != std::string_view::npos) return false;
    // Each refusal guards against a change on reading: a leading '[' would read as a header, a
    // leading ';' as a comment, and surrounding blanks are trimmed by parseHive.
    if (name.front() == '[' || name.front() == ';' || isBlank(name.front()) || isBlank(name.back())) return false;
    return fitsCodePage(name);
}

std::string encodeValueData(const Value& value) {
    // A REG_DWORD whose data is not 4 bytes falls through to the hex(type) form, so its bytes come
    // back unchanged.
    if (value.type == REG_DWORD && value.data.size() == 4) {
        char text[24];
        // %08x pads to eight digits: 255 is written as "dword:000000ff".
        std::snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(*value.number()));
        return text;
    }
    // Plain text is used only when the data ends in a single NUL and holds no other NUL; the
    // terminator itself is not written.
    if (value.type == REG_SZ && !value.data.empty() && value.data.back() == 0) {
        std::string_view text(reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1);
        if (text.find('\0') == std::string_view::npos && plainTextSafe(text)) return std::string(text);
    }
    char head[24];
    // Example: type 0x10 with the bytes {0x01, 0xab} is written as "hex(10):01,ab".
    std::snprintf(head, sizeof head, "hex(%x):", static_cast<unsigned>(value.type));
    std::string out = head;
    for (std::size_t i = 0; i < value.data.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : ",%02x", value.data[i]);
        out += byte;
    }
    return out;
}

Value decodeValueData(std::string_view name, std::string_view raw) {
    Value value;
    value.name = std::string(name);
    // Cooking drops surrounding blanks and one pair of quotes before the prefixes are tested, as
    // the profile read does.
    std::string_view cooked = ini::cookValue(raw);
    if (startsWithFolded(cooked, "dword:")) {
        // A number with more than 8 digits, or with a non-hex digit, falls through to the string
        // value at the end.
        if (auto number = parseHexNumber(cooked.substr(6), 8)) return Value::dword(name, *number);
    } else if (startsWithFolded(cooked, "hex:")) {
        // "hex:" reads as REG_BINARY; encodeValueData never writes this form itself, only
        // hex(type).
        if (auto bytes = parseHexBytes(cooked.substr(4))) {
            value.type = REG_BINARY;
            value.data = std::move(*bytes);
            return value;
        }
    } else if (startsWithFolded(cooked, "hex(")) {
        const std::size_t close = cooked.find("):");
        if (close != std::string_view::npos) {
            // The type between "hex(" and "):" must be 1 to 8 hex digits: "hex(7):00" gives type 7
            // with one zero byte.
            auto type = parseHexNumber(cooked.substr(4, close - 4), 8);
            auto bytes = parseHexBytes(cooked.substr(close + 2));
            if (type && bytes) {
                value.type = *type;
                value.data = std::move(*bytes);
                return value;
            }
        }
    }
    // Anything that did not parse becomes a string of the cooked text, so "dword:xyz" reads back
    // as that text.
    return Value::string(name, cooked);
}

std::vector<StoredKey> parseHive(std::string_view text) {
    std::vector<StoredKey> keys;
    // Folded paths of the keys kept and folded value names of the current key: a hive of many
    // keys, or a key of many values, is read in one pass.
    std::unordered_set<std::string> seen;
    StoredKey* current = nullptr;
    std::unordered_set<std::string> currentNames;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Lines end as in the INI reader: at "\r\n", "\n" or a lone "\r".
        std::size_t end = text.find_first_of("\r\n", pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (end == std::string_view::npos) {
            pos = text.size();
        } else {
            pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
        }
        line = line.substr(0, line.find('\0'));
        while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
        if (line.empty()) continue;
        if (line.front() == '[') {
            std::string_view name = line.substr(1);
            // The name runs to the first ']', or to the end of the line when there is none.
            name = trim(name.substr(0, name.find(']')));
            // Stray separators and blanks at the ends are no part of the path, however they
            // alternate ("[ \\ Key \\ ]"): the file could not hold them when written back.
            std::string path(name);
            for (std::string previous; previous != path;) {
                previous = path;
                path.clear();
                for (const auto& part : splitKeyPath(trim(previous))) path += (path.empty() ? "" : "\\") + part;
            }
            const std::string folded = foldCase(path);
            // An empty path or a repeat of an earlier key clears current, so lines up to the next
            // header are skipped and the first key of that path wins.
            if (path.empty() || !seen.insert(folded).second) {
                current = nullptr;
                continue;
            }
            keys.push_back(StoredKey{path, {}, std::nullopt});
            current = &keys.back();
            // A fresh set: clear() would wipe every bucket a key of many values left.
            currentNames = std::unordered_set<std::string>();
            continue;
        }
        if (!current) continue;
        if (line.starts_with(kSecurityLine)) {
            // Only the first security line of a key counts. It is matched case-sensitively and
            // before the generic ';' skip below.
            if (!current->dacl) current->dacl = security::fromSddl(trim(line.substr(kSecurityLine.size())));
            continue;
        }
        if (line.front() == ';') continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        std::string name(trim(line.substr(0, equals)));
        // "@" maps back to the empty default value name.
        if (name == kDefaultValueName) name.clear();
        // A value name that repeats an earlier one of the same key, after folding, is skipped.
        if (!currentNames.insert(foldCase(name)).second) continue;
        current->values.push_back(decodeValueData(name, line.substr(equals + 1)));
    }
    return keys;
}

std::string formatHive(const std::vector<StoredKey>& keys) {
    std::string out;
    for (const StoredKey& key : keys) {
        out += "[" + key.path + "]\r\n";
        // The security line goes straight after the header, before the values.
        if (key.dacl) out += std::string(kSecurityLine) + security::toSddl(*key.dacl) + "\r\n";
        for (const Value& value : key.values) {
            out += (value.name.empty() ? std::string(kDefaultValueName) : value.name) + "=" + encodeValueData(value) +
                   "\r\n";
        }
    }
    return out;
}

}  // namespace kvx::platform::registry::detail
