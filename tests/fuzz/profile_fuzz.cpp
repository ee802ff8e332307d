// Feeds arbitrary bytes to the INI reader and writer as the contents of a profile file.
// Checks: no crash, a value just set reads back, setting it again changes nothing, the
// bytes before the edit are kept, and several values set at once are those values set in turn.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/profile/ini_text.h"

using namespace kvx::platform;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first bytes choose the names and the value; the rest is the file.
    std::size_t cut = size > 0 ? data[0] % 16 : 0;
    std::string_view head = input.substr(std::min<std::size_t>(1, size), cut);
    std::string_view file = input.substr(std::min(size, 1 + cut));
    std::string section = head.size() > 3 ? std::string(head.substr(0, head.size() / 2)) : "PRINT";
    std::string key = head.size() > 3 ? std::string(head.substr(head.size() / 2)) : "PageNum";

    if (auto raw = ini::findRawValue(file, section, key)) {
        std::string_view cooked = ini::cookValue(*raw);
        (void)ini::leadingInteger(cooked);
        check(ini::prefixLength(cooked, 7) <= 7);
    }
    for (const char* probe : {"DRVMSG", "", "[", "]"}) (void)ini::findRawValue(file, probe, "msgCode");

    if (!ini::writableSectionName(section) || !ini::writableKeyName(key)) return 0;
    const std::vector<std::pair<std::string, std::string>> entries{{key, "1"}, {"Other", "2"}, {key, "3"}};
    std::string inTurn(file);
    for (const auto& [name, text] : entries) inTurn = ini::setValue(inTurn, section, name, text);
    check(ini::setValues(file, section, entries) == inTurn);
    const std::string value = ini::writableValue("12 \xB3\xC9\xB9\xA6 ");
    auto before = ini::findRawValue(file, section, key);
    std::string written = ini::setValue(file, section, key, value);
    auto back = ini::findRawValue(written, section, key);
    check(back.has_value() && *back == value);
    check(ini::setValue(written, section, key, value) == written);
    std::string_view out(written);
    if (before) {
        // Only the old value's bytes are replaced.
        std::size_t valueBegin = static_cast<std::size_t>(before->data() - file.data());
        check(out.substr(0, valueBegin) == file.substr(0, valueBegin));
        check(out.substr(valueBegin, value.size()) == value);
    } else {
        // Lines are only added: the old file is a prefix plus a suffix of the new one.
        check(out.size() > file.size());
        std::size_t prefix = 0;
        while (prefix < file.size() && out[prefix] == file[prefix]) ++prefix;
        check(out.substr(out.size() - (file.size() - prefix)) == file.substr(prefix));
    }
    return 0;
}
