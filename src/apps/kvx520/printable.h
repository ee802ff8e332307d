// Text from the store (printer, user and document names, reasons) as one piece of one
// output line: a name with a line feed or a tab must not make a line or field of its own.
#pragma once

#include <string>
#include <string_view>

namespace kvx::apps {

// '\' as "\\", tab, line feed and carriage return as "\t", "\n", "\r", other control
// characters as "\xHH"; everything else (UTF-8 included) as it is.
inline std::string printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace kvx::apps
