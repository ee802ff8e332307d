// Code page 936 (GBK), the 8-bit system code page of the target machines.
//
// Inside the project narrow text is UTF-8 and wide text UTF-16; code page 936 is what
// lies on disk in the INI files and what crosses to the 32-bit programs. Conversion is
// done with iconv. Bytes that do not convert are replaced by '?', as the platform does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kvx::platform {

std::string utf8ToCp936(std::string_view utf8);
std::string cp936ToUtf8(std::string_view cp936);
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);
std::u16string cp936ToUtf16(std::string_view cp936);
std::string utf16ToCp936(std::u16string_view utf16);

// Length in bytes of the code page 936 character that starts `text` (1 or 2; 0 for an
// empty text). A lead byte without a valid trail byte counts as one byte.
std::size_t cp936CharLength(std::string_view text);

}  // namespace kvx::platform
