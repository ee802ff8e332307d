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

namespace kvx::platform::profile {

// The value, or `fallback` when the key (or file, or section) is missing; cut to
// `capacity` - 1 characters (code page 936 bytes for the narrow call, UTF-16 units for the
// wide one; a double-byte character is never split). Surrounding blanks of the value are
// dropped, and one pair of surrounding quotes.
std::string readText(std::string_view file, std::string_view section, std::string_view key,
                     std::string_view fallback, std::size_t capacity);
std::u16string readTextW(std::string_view file, std::u16string_view section, std::u16string_view key,
                         std::u16string_view fallback, std::size_t capacity);

// The leading decimal number of the value ("12abc" gives 12, "abc" gives 0), or `fallback`
// when the key is missing.
int readInt(std::string_view file, std::string_view section, std::string_view key, int fallback);

// Creates the file, the section and the key as needed and replaces the value in place;
// every other line of the file stays byte for byte. Returns false when the file cannot be
// written (callers of this system ignore it).
bool writeText(std::string_view file, std::string_view section, std::string_view key, std::string_view value);
bool writeTextW(std::string_view file, std::u16string_view section, std::u16string_view key,
                std::u16string_view value);

// The same on win.ini.
std::string readWinIniText(std::string_view section, std::string_view key, std::string_view fallback,
                           std::size_t capacity);
int readWinIniInt(std::string_view section, std::string_view key, int fallback);
bool writeWinIniText(std::string_view section, std::string_view key, std::string_view value);

}  // namespace kvx::platform::profile
