// An INF file read as SetupAPI reads the parts this layer uses: sections of lines, each
// line an optional "key =" and a comma-separated list of values; ';' starts a comment
// outside quotes; quotes are dropped; %name% tokens are replaced from [Strings] ("%%" is a
// percent sign). Section and key names compare without regard to case. Private to devices.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::platform::devices::detail {

struct InfLine {
    std::optional<std::string> key;
    std::vector<std::string> values;
};

// One model of a manufacturer: a line of a models section.
struct InfModel {
    std::string manufacturer;
    std::string description;
    std::string installSection;
    std::string hardwareId;
    std::vector<std::string> compatibleIds;
};

class InfFile {
public:
    // Parses the text (UTF-8, or code page 936 converted by the caller).
    static InfFile parse(std::string_view text);
    // Reads the INF at a Windows path; nullopt when it cannot be read.
    static std::optional<InfFile> read(std::string_view windowsPath);

    const std::vector<InfLine>* section(std::string_view name) const;
    // The first values of the first line of `key` in `section`, or nullopt.
    std::optional<std::vector<std::string>> values(std::string_view section, std::string_view key) const;
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    // The models of every manufacturer of [Manufacturer], in file order. A manufacturer line
    // "name = Models, NTamd64" uses the section "Models.NTamd64" when it exists, else "Models".
    std::vector<InfModel> models() const;

private:
    std::vector<std::pair<std::string, std::vector<InfLine>>> sections_;
};

}  // namespace kvx::platform::devices::detail
