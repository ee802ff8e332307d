/*
 * Parses INF text in three passes. First it gathers trimmed, comment-free lines under their
 * section headers. Then it collects [Strings] entries into a map keyed by lower-cased name. Last,
 * it splits each line of every section into key and values and replaces %name% tokens, merging
 * sections whose names differ only in case, in first-seen order. read() turns the bytes into UTF-8
 * first; lookups fold case on both sides, and models() follows [Manufacturer] into its models
 * sections.
 */
#include "platform/devices/inf_file.h"

#include <algorithm>
#include <map>

#include "platform/base/codepage.h"
#include "platform/fs/host_file.h"
#include "platform/fs/paths.h"

namespace kvx::platform::devices::detail {

namespace {

// Only ASCII letters are lowered, so multi-byte UTF-8 passes through unchanged.
std::string fold(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Splits a line (comment already removed) at '=' (first, outside quotes) and ','.
void splitLine(std::string_view line, std::optional<std::string>& key, std::vector<std::string>& values) {
    std::vector<std::string> fields;
    std::string current;
    bool quoted = false;
    bool sawEquals = false;
    std::string keyText;
    // Quotes are already gone from `current`, so trimming also strips spaces that were inside
    // quotes at a field's ends.
    auto finish = [&](std::vector<std::string>& into) { into.emplace_back(trim(current)); current.clear(); };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            // Inside quotes a doubled quote gives one literal quote: "a""b" becomes a"b.
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                current += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
            continue;
        }
        // Only the first unquoted '=' that comes before any comma starts a key: "a, b = c" gives
        // no key and the values "a" and "b = c".
        if (!quoted && c == '=' && !sawEquals && fields.empty()) {
            keyText = std::string(trim(current));
            current.clear();
            sawEquals = true;
            continue;
        }
        if (!quoted && c == ',') {
            finish(fields);
            continue;
        }
        current += c;
    }
    finish(fields);
    if (sawEquals) key = keyText;
    // A line such as "key =" keeps one empty value, so value() returns "" for it rather than
    // nullopt.
    if (fields.size() == 1 && fields[0].empty() && !sawEquals) fields.clear();
    values = std::move(fields);
}

std::string stripComment(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A doubled quote toggles twice, so a ';' after it is still judged correctly as inside or
        // outside quotes.
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ';' && !quoted) return std::string(line.substr(0, i));
    }
    return std::string(line);
}

std::string substitute(std::string_view text, const std::map<std::string, std::string>& strings) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A lone '%' with no closing one is copied with the rest of the text as it stands.
        const std::size_t close = text.find('%', i + 1);
        if (close == std::string_view::npos) {
            out += text.substr(i);
            break;
        }
        std::string name(text.substr(i + 1, close - i - 1));
        if (name.empty()) {
            out += '%';
        } else if (auto it = strings.find(fold(name)); it != strings.end()) {
            out += it->second;
        } else {
            out += text.substr(i, close - i + 1);
        }
        // Skipping to the closing '%' keeps it from opening another token.
        i = close;
    }
    return out;
}

}  // namespace

InfFile InfFile::parse(std::string_view text) {
    // First pass: raw lines per section.
    std::vector<std::pair<std::string, std::vector<std::string>>> raw;
    std::size_t pos = 0;
    // `<=` lets a last line without a newline be read. Setting pos past the end stops the loop,
    // and empty text yields one empty, skipped line.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() + 1 : end + 1;
        // Removes the carriage return of CRLF endings.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string cleaned = stripComment(line);
        std::string_view t = trim(cleaned);
        if (t.empty()) continue;
        if (t.front() == '[') {
            const std::size_t close = t.find(']');
            // A header without ']' takes the rest of the line as its name; text after ']' is
            // ignored.
            raw.emplace_back(std::string(trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1))),
                             std::vector<std::string>{});
            continue;
        }
        // Lines before the first header belong to no section and are dropped.
        if (!raw.empty()) raw.back().second.emplace_back(t);
    }
    // [Strings] first, so that every other line can use it.
    std::map<std::string, std::string> strings;
    for (const auto& [name, lines] : raw) {
        if (fold(name) != "strings") continue;
        for (const auto& line : lines) {
            std::optional<std::string> key;
            std::vector<std::string> values;
            splitLine(line, key, values);
            // The first definition of a name wins, also across several [Strings] sections.
            if (key && !strings.contains(fold(*key))) {
                // A string value is the whole text after '=', commas included.
                const std::size_t equals = line.find('=');
                // The raw line is used so that "a, b" stays one value; one pair of surrounding
                // quotes is removed and inner quotes are kept.
                std::string after(trim(std::string_view(line).substr(equals + 1)));
                if (after.size() >= 2 && after.front() == '"' && after.back() == '"') after = after.substr(1, after.size() - 2);
                strings.emplace(fold(*key), after);
            }
        }
    }
    InfFile inf;
    for (const auto& [name, lines] : raw) {
        // A named copy for the lambda: C++20 lets a lambda capture a structured binding, clang 14
        // does not.
        const std::string folded = fold(name);
        auto existing = std::find_if(inf.sections_.begin(), inf.sections_.end(),
                                     [&folded](const auto& s) { return fold(s.first) == folded; });
        // Taken after any emplace_back for this section, so growth of sections_ cannot move it
        // while its lines are added.
        std::vector<InfLine>* target;
        if (existing == inf.sections_.end()) {
            inf.sections_.emplace_back(name, std::vector<InfLine>{});
            target = &inf.sections_.back().second;
        } else {
            target = &existing->second;  // sections of one name are merged, as SetupAPI does
        }
        for (const auto& line : lines) {
            InfLine parsed;
            splitLine(line, parsed.key, parsed.values);
            // Substitution comes after splitting, so a string value holding commas stays a single
            // value.
            if (parsed.key) parsed.key = substitute(*parsed.key, strings);
            for (auto& v : parsed.values) v = substitute(v, strings);
            target->push_back(std::move(parsed));
        }
    }
    return inf;
}

std::optional<InfFile> InfFile::read(std::string_view windowsPath) {
    auto bytes = platform::detail::readWholeFile(hostPath(windowsPath));
    if (!bytes) return std::nullopt;
    std::string text = *bytes;
    // A UTF-8 byte order mark is dropped. Otherwise text that code-page conversion changes is
    // taken as code page 936, and text it leaves unchanged is used as it is.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text = text.substr(3);
    } else if (cp936ToUtf8(text) != text) {
        text = cp936ToUtf8(text);
    }
    return parse(text);
}

const std::vector<InfLine>* InfFile::section(std::string_view name) const {
    for (const auto& [sectionName, lines] : sections_) {
        // Parsing merges same-named sections, so at most one can match.
        if (fold(sectionName) == fold(name)) return &lines;
    }
    return nullptr;
}

std::optional<std::vector<std::string>> InfFile::values(std::string_view sectionName, std::string_view key) const {
    const auto* lines = section(sectionName);
    if (!lines) return std::nullopt;
    for (const auto& line : *lines) {
        // The first line with that key wins; lines without a key are skipped.
        if (line.key && fold(*line.key) == fold(key)) return line.values;
    }
    return std::nullopt;
}

std::optional<std::string> InfFile::value(std::string_view sectionName, std::string_view key) const {
    auto found = values(sectionName, key);
    if (!found || found->empty()) return std::nullopt;
    return found->front();
}

std::vector<InfModel> InfFile::models() const {
    std::vector<InfModel> out;
    const auto* manufacturers = section("Manufacturer");
    if (!manufacturers) return out;
    for (const auto& maker : *manufacturers) {
        // A manufacturer line that names no models section is skipped.
        if (maker.values.empty() || maker.values[0].empty()) continue;
        const std::string& base = maker.values[0];
        const std::vector<InfLine>* models = nullptr;
        // Decorations are tried in order: "Maker = Models, NTamd64, NTx86" tries Models.NTamd64,
        // then Models.NTx86, then plain Models.
        for (std::size_t i = 1; i < maker.values.size() && !models; ++i) {
            models = section(base + "." + maker.values[i]);
        }
        if (!models) models = section(base);
        if (!models) continue;
        for (const auto& line : *models) {
            // A model line needs a key, an install section and a hardware ID; any further values
            // become compatible IDs.
            if (!line.key || line.values.size() < 2) continue;
            InfModel model;
            // A manufacturer line without a key is named after its models section.
            model.manufacturer = maker.key.value_or(base);
            model.description = *line.key;
            model.installSection = line.values[0];
            model.hardwareId = line.values[1];
            model.compatibleIds.assign(line.values.begin() + 2, line.values.end());
            out.push_back(std::move(model));
        }
    }
    return out;
}

}  // namespace kvx::platform::devices::detail
