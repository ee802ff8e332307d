/*
 * Writes a shell link as two files, a text ".lnk" holding the link's four fields and a freedesktop
 * ".desktop" entry beside it, and reads the ".lnk" back. saveShellLink checks the name and folder,
 * builds both texts in memory, then replaces the ".lnk" before the ".desktop". loadShellLink
 * parses only the ".lnk", and deleteShellLink removes both files. Field values are flattened to
 * one line for the ".lnk" and escaped and quoted for the desktop entry. Program targets are told
 * apart from documents by their extension.
 */
#include "platform/shell/shortcut.h"

#include <cstdio>
#include <filesystem>

#include "platform/fs/host_file.h"
#include "platform/fs/machine_root.h"
#include "platform/fs/paths.h"
#include "platform/shell/program_start.h"

namespace kvx::platform::shell {

namespace {

constexpr std::string_view kSection = "[ShellLink]";
constexpr const char* kFields[] = {"Target", "Arguments", "WorkingDirectory", "Description"};

// Builds the HRESULT that HRESULT_FROM_WIN32 would give: code 3 gives 0x80070003.
HRESULT fromWin32(unsigned code) { return static_cast<HRESULT>(0x80070000u | (code & 0xFFFFu)); }

bool endsWithFolded(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = text[text.size() - suffix.size() + i];
        // Only the text is folded, so every suffix passed in must already be lower case.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// A field of the link file: one line, so line breaks become blanks.
std::string oneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Line breaks are replaced rather than removed, so "a\r\nb" becomes "a  b" with its length
        // kept.
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

// A desktop entry string value: backslash, and the line breaks it may not hold, escaped.
std::string desktopString(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += c;
        }
    }
    return out;
}

// One argument of Exec, quoted by the rules of freedesktop desktop files ('"', '`', '$' and
// '\' escaped inside quotes, '%' doubled), then escaped as a string value.
std::string execArgument(std::string_view argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        // An argument a$b becomes "a\$b" here, and desktopString then doubles the backslash, so
        // the file holds "a\\$b".
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        // Doubling the percent sign keeps the desktop from reading it as a field code such as %f.
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return desktopString(quoted);
}

std::string fileUrl(const std::filesystem::path& path) {
    std::string url = "file://";
    for (unsigned char c : path.string()) {
        // Only unreserved characters and '/' pass through; every other byte, including each byte
        // of a multi-byte UTF-8 character, becomes %XX, so a blank becomes %20.
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            char escaped[4];
            // The buffer holds the three characters of %XX plus the terminating zero.
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            url += escaped;
        }
    }
    return url;
}

std::string stemOf(std::string_view linkFile) {
    const std::size_t slash = linkFile.find_last_of("\\/");
    std::string name(slash == std::string_view::npos ? linkFile : linkFile.substr(slash + 1));
    // Callers pass only names already checked to end in ".lnk", so the last four characters are
    // dropped: "C:\Links\App.lnk" gives "App".
    return name.substr(0, name.size() - 4);
}

}  // namespace

std::string desktopEntryPathFor(std::string_view linkFile) {
    // Any letter case of ".lnk" is accepted and the stem keeps its case, so "A.LNK" gives
    // "A.desktop"; any other name gives an empty path.
    if (!endsWithFolded(linkFile, ".lnk")) return {};
    return std::string(linkFile.substr(0, linkFile.size() - 4)) + ".desktop";
}

HRESULT saveShellLink(std::string_view linkFile, const ShellLink& link) {
    if (link.target.empty() || !endsWithFolded(linkFile, ".lnk")) return E_INVALIDARG;
    const auto host = hostPath(linkFile);
    std::error_code error;
    // Only the direct parent folder is checked, and it is never created.
    if (!std::filesystem::is_directory(host.parent_path(), error)) return fromWin32(3);  // ERROR_PATH_NOT_FOUND

    std::string text = std::string(kSection) + "\r\n";
    const std::string values[] = {link.target, link.arguments, link.workingDirectory, link.description};
    // The fields are written in kFields order, the same order loadShellLink's pointer array uses.
    for (std::size_t i = 0; i < 4; ++i) text += std::string(kFields[i]) + "=" + oneLine(values[i]) + "\r\n";

    const auto target = hostPath(link.target);
    std::string entry = "[Desktop Entry]\nVersion=1.0\n";
    entry += "Name=" + desktopString(stemOf(linkFile)) + "\n";
    if (!link.description.empty()) entry += "Comment=" + desktopString(link.description) + "\n";
    const bool program = endsWithFolded(link.target, ".exe") || endsWithFolded(link.target, ".com") ||
                         endsWithFolded(link.target, ".bat");
    if (program) {
        // A desktop starts the entry outside any machine: the program is told its machine,
        // as every program started from one inherits it.
        std::string exec = "env " + execArgument(std::string(kMachineRootVariable) + "=" + machineRoot().string()) +
                           " " + execArgument(target.string());
        // The "x " prefix fills the program slot, so the whole arguments text is split into words
        // by the C runtime rules.
        for (const auto& word : parseCommandLine("x " + link.arguments).arguments) exec += " " + execArgument(word);
        entry += "Type=Application\nExec=" + exec + "\n";
        // Path holds the working folder's host path, escaped but not quoted.
        if (!link.workingDirectory.empty()) entry += "Path=" + desktopString(hostPath(link.workingDirectory).string()) + "\n";
    } else {
        // A target without a program extension opens as a document through a file URL of its host
        // path.
        entry += "Type=Link\nURL=" + desktopString(fileUrl(target)) + "\n";
    }
    // The ".lnk" is written before the ".desktop", so when the second write fails the new ".lnk"
    // is already in place.
    if (!detail::replaceFile(host, text, std::nullopt)) return fromWin32(5);  // ERROR_ACCESS_DENIED
    if (!detail::replaceFile(hostPath(desktopEntryPathFor(linkFile)), entry, std::nullopt)) return fromWin32(5);
    return S_OK;
}

std::optional<ShellLink> loadShellLink(std::string_view linkFile) {
    auto text = detail::readWholeFile(hostPath(linkFile));
    // Only a file whose text starts with "[ShellLink]" counts as a link.
    if (!text || !text->starts_with(kSection)) return std::nullopt;
    ShellLink link;
    std::string* fields[] = {&link.target, &link.arguments, &link.workingDirectory, &link.description};
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        std::string_view line(text->data() + start, end - start);
        start = end + 1;
        // Lines are written ending in CRLF, but a bare LF is accepted as well.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        for (std::size_t i = 0; i < 4; ++i) {
            const std::string prefix = std::string(kFields[i]) + "=";
            // Unknown lines are ignored, a field given twice keeps its last value, and values are
            // taken verbatim with nothing unescaped.
            if (line.starts_with(prefix)) *fields[i] = std::string(line.substr(prefix.size()));
        }
    }
    // A link without a Target counts as no link, matching saveShellLink's refusal of an empty
    // target.
    if (link.target.empty()) return std::nullopt;
    return link;
}

bool deleteShellLink(std::string_view linkFile) {
    std::error_code error;
    const bool removed = std::filesystem::remove(hostPath(linkFile), error);
    // The desktop entry is removed whether or not the ".lnk" existed, and the outcome of that
    // removal does not change the result.
    if (const std::string entry = desktopEntryPathFor(linkFile); !entry.empty()) {
        std::filesystem::remove(hostPath(entry), error);
    }
    return removed;
}

}  // namespace kvx::platform::shell
