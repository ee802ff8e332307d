// Profile (INI) files with the semantics the components rely on.
//
// Every value is read or written on its own; nothing is held open or locked. Section and
// key names compare without regard to letter case. Texts are stored in code page 936; the
// narrow calls take and give UTF-8, the wide calls UTF-16. A file that is not valid INI
// (binary bytes, lines without "=", very long lines) is read without failing, the way the
// platform reads it: lines that are not "[section]" or "key=value" are skipped.
//
// `file` is a Windows path; the win.ini overloads address the per-user win.ini.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvx::platform::profile {

// The value, or `fallback` when the key (or file, or section) is missing; cut to
// `capacity` - 1 characters (code page 936 bytes for the narrow call, UTF-16 units for the
// wide one; a double-byte character or a surrogate pair is never split). Surrounding
// blanks of the value are dropped, then one pair of matching surrounding quotes (" or ').
// A value of blanks only reads as it stands: a key blanked to " " reads " ", not "".
std::string readText(std::string_view file, std::string_view section, std::string_view key,
                     std::string_view fallback, std::size_t capacity);
std::u16string readTextW(std::string_view file, std::u16string_view section, std::u16string_view key,
                         std::u16string_view fallback, std::size_t capacity);

// The leading decimal number of the value ("12abc" gives 12, "abc", "" and " " give 0),
// or `fallback` when the key is missing. Out-of-range numbers saturate at INT_MIN/INT_MAX.
int readInt(std::string_view file, std::string_view section, std::string_view key, int fallback);

// Creates the file, the section and the key as needed and replaces the value in place;
// every other line of the file stays byte for byte (a new key goes after the last key line
// of its section, a new section at the end; added lines end with "\r\n"). Returns false,
// with the last error set, when the folder is missing (it is not created), the file is
// read-only, a name cannot be written (empty, or holding a line break, ']' in a section,
// '=' in a key) or the file cannot be replaced; callers of this system ignore it.
// Line breaks in the value become blanks, so a value never adds keys or sections.
// The file is replaced whole (a temporary file renamed over it), so a concurrent reader
// sees the old or the new file; writers in one folder take turns for that moment only.
bool writeText(std::string_view file, std::string_view section, std::string_view key, std::string_view value);
bool writeTextW(std::string_view file, std::u16string_view section, std::u16string_view key,
                std::u16string_view value);
// Several keys of one section, set in turn in one replacement of the file: the file ends
// as writeText called for each entry would leave it, and a reader sees all of them or none.
// False, with nothing written, when one of the names cannot be written.
bool writeTexts(std::string_view file, std::string_view section,
                const std::vector<std::pair<std::string, std::string>>& entries);

// The same on win.ini.
std::string readWinIniText(std::string_view section, std::string_view key, std::string_view fallback,
                           std::size_t capacity);
int readWinIniInt(std::string_view section, std::string_view key, int fallback);
bool writeWinIniText(std::string_view section, std::string_view key, std::string_view value);

}  // namespace kvx::platform::profile
