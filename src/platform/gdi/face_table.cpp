// The face substitution table and the fontconfig search behind it.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

#include "platform/base/codepage.h"
#include "platform/gdi/faces.h"
#include "platform/gdi/text.h"

namespace kvx::platform::gdi {

namespace {

// Casting to unsigned char keeps isspace defined for UTF-8 bytes above 0x7F; an all-blank input
// yields an empty string.
std::string trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

// Lower-cases byte by byte; table keys and lookups both go through it, so matching ignores case.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Splits on commas and trims each entry, dropping empty ones: "Arial, , DejaVu Sans," gives
// {"Arial", "DejaVu Sans"}.
std::vector<std::string> splitFamilies(std::string_view list) {
    std::vector<std::string> families;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string family = trimmed(list.substr(0, comma));
        if (!family.empty()) families.push_back(std::move(family));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return families;
}

}  // namespace

// Reads "face = family, family" lines, skipping blank lines, lines starting with '#' and lines
// without '='. The special keys "*default" and "*link" (any case) set the default and linked
// family lists, with a later line replacing an earlier one. A repeated face keeps its first
// spelling and position in faces but takes the later row.
FaceTable FaceTable::parse(std::istream& in) {
    FaceTable table;
    std::string line;
    while (std::getline(in, line)) {
        const std::string text = trimmed(line);
        if (text.empty() || text.front() == '#') continue;
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos) continue;
        const std::string spelt = trimmed(std::string_view(text).substr(0, equals));
        const std::string face = lowered(spelt);
        std::vector<std::string> families = splitFamilies(std::string_view(text).substr(equals + 1));
        if (face == "*default") {
            table.defaults = std::move(families);
        } else if (face == "*link") {
            table.links = std::move(families);
        } else if (!face.empty()) {
            // This check must come before the assignment below, because operator[] inserts the key
            // and would hide a first occurrence.
            if (table.rows.count(face) == 0) table.faces.push_back(spelt);
            table.rows[face] = std::move(families);
        }
    }
    return table;
}

// The table is read once, on the first call, from whatever path faceTablePath gives then; later
// changes to the file or environment are not seen. An unreadable file gives an empty table, so
// each face is tried under its own name plus no defaults.
const FaceTable& FaceTable::installed() {
    static const FaceTable table = [] {
        std::ifstream file(faceTablePath());
        return file ? parse(file) : FaceTable{};
    }();
    return table;
}

// Example: "  Arial " looks up "arial". With a row {"Liberation Sans"} and defaults {"DejaVu
// Sans", "Liberation Sans"}, the result is {"Liberation Sans", "DejaVu Sans"}. Defaults already
// present are not added again; an empty name gets the defaults alone.
std::vector<std::string> FaceTable::familiesFor(std::u16string_view faceName) const {
    const std::string face = trimmed(utf16ToUtf8(faceName));
    std::vector<std::string> families;
    if (auto row = rows.find(lowered(face)); row != rows.end()) families = row->second;
    else if (!face.empty()) families.push_back(face);  // perhaps installed under its own name
    for (const std::string& family : defaults)
        if (std::find(families.begin(), families.end(), family) == families.end()) families.push_back(family);
    return families;
}

std::vector<std::u16string> windowsFaceNames() {
    std::vector<std::string> names;
    for (const std::string& face : FaceTable::installed().faces) {
        // The dialog font's aliases are no faces a person picks.
        if (lowered(face).starts_with("ms shell dlg")) continue;
        names.push_back(face);
    }
    // Latin names in alphabetical order without regard to case, then the Chinese ones.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // A name whose first byte is ASCII counts as Latin; a multi-byte UTF-8 lead byte is 0x80
        // or above.
        const bool aLatin = !a.empty() && static_cast<unsigned char>(a.front()) < 0x80;
        const bool bLatin = !b.empty() && static_cast<unsigned char>(b.front()) < 0x80;
        if (aLatin != bLatin) return aLatin;
        // Two non-Latin names compare equal, so stable_sort leaves them in table order.
        return aLatin ? lowered(a) < lowered(b) : false;
    });
    std::vector<std::u16string> faces;
    for (const std::string& name : names) faces.push_back(utf8ToUtf16(name));
    return faces;
}

// A set, non-empty KVX520_FONT_TABLE wins; otherwise the build-time KVX_FACE_TABLE path is used.
std::string faceTablePath() {
    if (const char* path = std::getenv("KVX520_FONT_TABLE"); path != nullptr && *path != '\0') return path;
    return KVX_FACE_TABLE;
}

std::vector<std::string> substituteFamilies(std::u16string_view faceName) {
    return FaceTable::installed().familiesFor(faceName);
}

}  // namespace kvx::platform::gdi
