// The INI text itself: finding a value in the bytes of a profile file and producing the
// bytes of the file with one value set. Bytes are code page 936; nothing here touches the
// disk, so the parser can be fed anything (and is, by its fuzz target).
//
// A line ends at "\r\n", "\n" or a lone "\r", and its text at the first NUL. After leading
// blanks, a line starting with '[' is a section header (the name runs to the first ']', or
// to the end of the line without one); a line starting with ';' is a comment; a line with
// '=' is "key=value"; any other line is skipped. Lines before the first section belong to
// none. Names compare without regard to ASCII letter case (a double-byte character's trail
// byte is never folded) and ignore surrounding blanks. Only the first section of a name is
// used, and in it the first line of a key.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvx::platform::ini {

// The bytes after '=' up to the end of the line's text, exactly as in the file.
std::optional<std::string_view> findRawValue(std::string_view file, std::string_view section, std::string_view key);

// A raw value as the profile read returns it: surrounding blanks dropped, then one pair of
// matching surrounding quotes (" or '). A value of blanks only is returned as it stands,
// so a key blanked to " " reads " ".
std::string_view cookValue(std::string_view raw);

// The leading decimal number (optional sign, then digits) of a cooked value, 0 when it has
// none, saturated at the limits of int.
int leadingInteger(std::string_view cooked);

// Length of the longest prefix of `text` holding at most `maxBytes` bytes without splitting
// a double-byte character.
std::size_t prefixLength(std::string_view text, std::size_t maxBytes);

// Whether a name can be written: not empty after trimming, no line break or NUL; a section
// name without ']' and not ending in a lone lead byte; a key that does not contain '=' nor
// begin with '[' or ';'.
bool writableSectionName(std::string_view section);
bool writableKeyName(std::string_view key);

// A value as it is written: cut at a NUL, line breaks turned into blanks, so that a value
// never adds lines (sections or keys) to the file.
std::string writableValue(std::string_view value);

// The file with `key` of `section` set to `value` (names and value already writable):
// an existing key has the text after its '=' replaced; a new key goes after the last key
// line of the section; a new section goes at the end of the file. Every other byte stays
// as it was; the lines added end with "\r\n".
std::string setValue(std::string_view file, std::string_view section, std::string_view key, std::string_view value);

// The file with each key of `entries` set in `section` in turn: the same bytes as setValue
// called for one entry after the other, in one pass over the file.
std::string setValues(std::string_view file, std::string_view section,
                      const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace kvx::platform::ini
