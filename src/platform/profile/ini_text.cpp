#include "platform/profile/ini_text.h"

#include <climits>
#include <cstring>

#include "platform/base/codepage.h"

namespace kvx::platform::ini {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive for single-byte characters; double-byte characters compare exactly, since
// their trail bytes overlap the ASCII letters.
bool sameName(std::string_view a, std::string_view b) {
    while (!a.empty() && !b.empty()) {
        std::size_t la = cp936CharLength(a);
        std::size_t lb = cp936CharLength(b);
        if (la != lb) return false;
        if (la == 1) {
            if (foldAscii(a[0]) != foldAscii(b[0])) return false;
        } else if (a.substr(0, 2) != b.substr(0, 2)) {
            return false;
        }
        a.remove_prefix(la);
        b.remove_prefix(lb);
    }
    return a.empty() && b.empty();
}

// Position of `wanted` (a byte below 0x40 or ']') as a character of its own, never as the
// trail byte of a double-byte character.
std::size_t findChar(std::string_view s, char wanted) {
    std::size_t pos = 0;
    while (pos < s.size()) {
        if (s[pos] == wanted) return pos;
        pos += cp936CharLength(s.substr(pos));
    }
    return std::string_view::npos;
}

enum class Kind { Other, Section, Key };

struct Line {
    std::size_t begin = 0;
    std::size_t textEnd = 0;  // end of the line's bytes before its line break
    std::size_t end = 0;      // after the line break
    Kind kind = Kind::Other;
    std::string_view name;         // section or key name, trimmed
    std::size_t valueBegin = 0;    // keys: first byte after '='
    std::string_view value;        // keys: raw value, up to a NUL
};

class Lines {
public:
    explicit Lines(std::string_view file) : file_(file) {}

    // The next line; `keys` false leaves key lines unclassified (Kind::Other), for a search
    // that only looks for a section header: the rest of such a line is never looked at.
    bool next(Line& line, bool keys = true) {
        if (pos_ >= file_.size()) return false;
        line = Line{};
        line.begin = pos_;
        std::size_t i = lineEnd(pos_);
        line.textEnd = i;
        if (i < file_.size()) i += (file_[i] == '\r' && i + 1 < file_.size() && file_[i + 1] == '\n') ? 2 : 1;
        line.end = i;
        pos_ = i;
        classify(line, keys);
        return true;
    }

private:
    // Where the line starting at `from` ends: at the first '\n' or '\r'. The library's block
    // search keeps a file of long lines as quick to read as one of short lines.
    std::size_t lineEnd(std::size_t from) const {
        const char* begin = file_.data() + from;
        const std::size_t left = file_.size() - from;
        const void* newline = std::memchr(begin, '\n', left);
        const std::size_t upTo = newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - begin) : left;
        const void* carriage = std::memchr(begin, '\r', upTo);
        return from + (carriage ? static_cast<std::size_t>(static_cast<const char*>(carriage) - begin) : upTo);
    }

    void classify(Line& line, bool keys) const {
        std::string_view text = file_.substr(line.begin, line.textEnd - line.begin);
        std::size_t lead = 0;
        while (lead < text.size() && isBlank(text[lead])) ++lead;
        if (lead == text.size() || (text[lead] != '[' && !keys)) return;
        if (const void* nul = std::memchr(text.data(), '\0', text.size())) {
            text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
        }
        if (lead >= text.size()) return;
        std::string_view body = text.substr(lead);
        if (body[0] == ';') return;
        if (body[0] == '[') {
            std::string_view inner = body.substr(1);
            line.kind = Kind::Section;
            line.name = trimBlanks(inner.substr(0, findChar(inner, ']')));
            return;
        }
        std::size_t equals = body.find('=');
        if (equals == std::string_view::npos) return;
        line.kind = Kind::Key;
        line.name = trimBlanks(body.substr(0, equals));
        line.valueBegin = line.begin + lead + equals + 1;
        line.value = body.substr(equals + 1);
    }

    std::string_view file_;
    std::size_t pos_ = 0;
};

struct Search {
    bool sectionFound = false;
    Line anchor;  // the section's header or its last key line
    std::optional<Line> key;
};

Search search(std::string_view file, std::string_view section, std::string_view key) {
    section = trimBlanks(section);
    key = trimBlanks(key);
    Search result;
    Lines lines(file);
    Line line;
    while (lines.next(line, result.sectionFound)) {
        if (line.kind == Kind::Section) {
            if (result.sectionFound) break;  // the first section of the name ended
            if (sameName(line.name, section)) {
                result.sectionFound = true;
                result.anchor = line;
            }
        } else if (line.kind == Kind::Key && result.sectionFound) {
            if (sameName(line.name, key)) {
                result.key = line;
                break;
            }
            result.anchor = line;
        }
    }
    return result;
}

// Where the first section named `section` lies: from its header line to the next header
// line (or the end of the file).
struct Region {
    std::size_t begin = 0;
    std::size_t end = 0;
};
std::optional<Region> sectionRegion(std::string_view file, std::string_view section) {
    Lines lines(file);
    Line line;
    std::optional<Region> region;
    while (lines.next(line, false)) {
        if (line.kind != Kind::Section) continue;
        if (region) {
            region->end = line.begin;
            return region;
        }
        if (sameName(line.name, section)) region = Region{line.begin, file.size()};
    }
    return region;
}

}  // namespace

std::optional<std::string_view> findRawValue(std::string_view file, std::string_view section, std::string_view key) {
    Search found = search(file, section, key);
    if (!found.key) return std::nullopt;
    return found.key->value;
}

std::string_view cookValue(std::string_view raw) {
    std::string_view value = trimBlanks(raw);
    if (value.empty()) return raw;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

int leadingInteger(std::string_view cooked) {
    cooked = trimBlanks(cooked);
    bool negative = false;
    if (!cooked.empty() && (cooked[0] == '-' || cooked[0] == '+')) {
        negative = cooked[0] == '-';
        cooked.remove_prefix(1);
    }
    long long value = 0;
    for (char c : cooked) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

std::size_t prefixLength(std::string_view text, std::size_t maxBytes) {
    std::size_t length = 0;
    while (length < text.size()) {
        std::size_t next = cp936CharLength(text.substr(length));
        if (length + next > maxBytes) break;
        length += next;
    }
    return length;
}

bool writableSectionName(std::string_view section) {
    section = trimBlanks(section);
    if (section.empty() || section.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
    if (findChar(section, ']') != std::string_view::npos) return false;
    // A lead byte left without its trail byte at the end would take the closing ']' as one.
    std::size_t last = 0;
    for (std::size_t pos = 0; pos < section.size(); pos += cp936CharLength(section.substr(pos))) last = pos;
    auto tail = static_cast<unsigned char>(section[last]);
    return section.size() - last == 2 || tail < 0x81 || tail > 0xFE;
}

bool writableKeyName(std::string_view key) {
    key = trimBlanks(key);
    if (key.empty() || key.find_first_of(std::string_view("\r\n\0=", 4)) != std::string_view::npos) return false;
    return key[0] != '[' && key[0] != ';';
}

std::string writableValue(std::string_view value) {
    if (auto nul = value.find('\0'); nul != std::string_view::npos) value = value.substr(0, nul);
    std::string written(value);
    for (char& c : written) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return written;
}

std::string setValue(std::string_view file, std::string_view section, std::string_view key, std::string_view value) {
    section = trimBlanks(section);
    key = trimBlanks(key);
    Search found = search(file, section, key);
    std::string out;
    out.reserve(file.size() + section.size() + key.size() + value.size() + 8);
    if (found.key) {
        out.append(file.substr(0, found.key->valueBegin));
        out.append(value);
        out.append(file.substr(found.key->textEnd));
        return out;
    }
    std::string keyLine = std::string(key) + "=" + std::string(value) + "\r\n";
    if (found.sectionFound) {
        const Line& anchor = found.anchor;
        out.append(file.substr(0, anchor.end));
        if (anchor.end == anchor.textEnd) out.append("\r\n");  // the anchor was the last, unfinished line
        out.append(keyLine);
        out.append(file.substr(anchor.end));
        return out;
    }
    out.append(file);
    if (!file.empty() && file.back() != '\n' && file.back() != '\r') out.append("\r\n");
    out.append("[").append(section).append("]\r\n");
    out.append(keyLine);
    return out;
}

std::string setValues(std::string_view file, std::string_view section,
                      const std::vector<std::pair<std::string, std::string>>& entries) {
    section = trimBlanks(section);
    // Every change falls inside the section's own lines (or a new section at the end), so
    // only those are worked on, one value after the other as separate writes would.
    const std::optional<Region> region = sectionRegion(file, section);
    std::string part(region ? file.substr(region->begin, region->end - region->begin) : std::string_view());
    for (const auto& [key, value] : entries) part = setValue(part, section, key, value);
    std::string out;
    if (region) {
        out.reserve(file.size() - (region->end - region->begin) + part.size());
        out.append(file.substr(0, region->begin)).append(part).append(file.substr(region->end));
        return out;
    }
    if (entries.empty()) return std::string(file);
    out.reserve(file.size() + 2 + part.size());
    out.append(file);
    if (!file.empty() && file.back() != '\n' && file.back() != '\r') out.append("\r\n");
    out.append(part);
    return out;
}

}  // namespace kvx::platform::ini
