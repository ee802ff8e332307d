/*
 * Takes Windows paths apart into a top folder, a canonical prefix and resolved components, and
 * provides case-insensitive comparison and keys. Only ASCII letters are folded; other bytes must
 * match exactly. parseWindowsPath cuts the input at its first NUL and strips device and long-path
 * prefixes. It re-parses "\\?\UNC\..." as a network path, chooses the top folder from a drive
 * letter or a double separator, and splits the rest on either separator, resolving "." and ".."
 * against the components gathered so far. caseFoldedKey joins the prefix and components with
 * backslashes and lower-cases the result.
 */
#include "platform/fs/windows_path.h"

namespace kvx::platform::detail {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Windows drops trailing dots and blanks of a component ("name." is "name"); a component
// left empty by that, like "...", means nothing.
std::string_view normaliseComponent(std::string_view c) {
    // "." and ".." are returned untouched. Stripping their dots would leave an empty component
    // that the parse loop drops, so ".." would never climb.
    if (c == "." || c == "..") return c;
    while (!c.empty() && (c.back() == '.' || c.back() == ' ')) c.remove_suffix(1);
    return c;
}

}  // namespace

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Strings of different lengths are never equal; otherwise the bytes are compared one by one,
    // with only A-Z folded.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

ParsedWindowsPath parseWindowsPath(std::string_view path) {
    if (auto nul = path.find('\0'); nul != std::string_view::npos) path = path.substr(0, nul);

    // Device and long-path forms ("\\?\C:\x", "\\.\C:\x") name the same files as "C:\x".
    if (path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1]) && (path[2] == '?' || path[2] == '.') &&
        isSeparator(path[3])) {
        path.remove_prefix(4);
        // "\\?\UNC\server\share\x" becomes "UNC\server\share\x" after the first strip. Removing
        // three more characters leaves "\server\share\x", and the prepended backslash turns it
        // into "\\server\share\x" for the recursive parse.
        if (path.size() >= 4 && equalsIgnoringAsciiCase(path.substr(0, 4), "UNC\\")) {
            path.remove_prefix(3);  // keep one separator; the check below adds the other
            std::string rebuilt = "\\" + std::string(path);
            return parseWindowsPath(rebuilt);
        }
    }

    ParsedWindowsPath parsed;
    // A double separator means a network path: "\\server\share\x" gives top "unc" and components
    // server, share, x.
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        parsed.top = "unc";
        parsed.prefix = "\\\\";
        path.remove_prefix(2);
    } else if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == ':') {
        // "d:\x" gives top "drive_d" and prefix "D:".
        parsed.top = std::string("drive_") + asciiLower(path[0]);
        parsed.prefix = std::string(1, asciiUpper(path[0])) + ":";
        path.remove_prefix(2);
    } else {
        // "x" and "\x" both land on C:; the empty first component of "\x" is skipped.
        parsed.top = "drive_c";
        parsed.prefix = "C:";
    }

    std::size_t pos = 0;
    // Using <= also handles the text after the last separator. For example, "a\..\..\b.." keeps
    // "a", pops it, ignores the second ".." at the root, and trims "b.." to "b", giving [b].
    while (pos <= path.size()) {
        std::size_t end = pos;
        while (end < path.size() && !isSeparator(path[end])) ++end;
        std::string_view component = normaliseComponent(path.substr(pos, end - pos));
        if (component == "..") {
            if (!parsed.components.empty()) parsed.components.pop_back();
        } else if (!component.empty() && component != ".") {
            parsed.components.emplace_back(component);
        }
        if (end >= path.size()) break;
        pos = end + 1;
    }
    return parsed;
}

std::string caseFoldedKey(const ParsedWindowsPath& path) {
    std::string key = path.prefix;
    for (const auto& c : path.components) {
        // A backslash is added only when the key does not already end with one. "C:" becomes
        // "C:\a", while the network prefix "\\" takes "server" directly to give "\\server".
        if (key.empty() || key.back() != '\\') key += '\\';
        key += c;
    }
    // A bare drive becomes its root ("C:" gives "c:\"); the network prefix already ends with a
    // backslash.
    if (path.components.empty() && key.back() != '\\') key += '\\';
    for (char& c : key) c = asciiLower(c);
    return key;
}

}  // namespace kvx::platform::detail
