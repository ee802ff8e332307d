// Inside the text drawing: the substitution table and the installed faces found for it.
#pragma once

#include <istream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::platform::gdi {

struct FaceTable {
    std::map<std::string, std::vector<std::string>> rows;  // lower-case face name → families
    std::vector<std::string> defaults;
    std::vector<std::string> links;
    std::vector<std::string> faces;  // the listed face names as spelt, in table order

    static FaceTable parse(std::istream& in);
    static const FaceTable& installed();
    std::vector<std::string> familiesFor(std::u16string_view faceName) const;
};

struct InstalledFace {
    std::string family;
    std::string file;
    int index = 0;
    int weight = 400;  // the platform's scale (400 regular, 700 bold)
    bool italic = false;
};

// The installed face of `family` nearest to the weight and slant asked for; std::nullopt when
// fontconfig has no family of that name.
std::optional<InstalledFace> findFamily(const std::string& family, int weight, bool italic);
// Whatever fontconfig offers for sans-serif text: the last resort.
std::optional<InstalledFace> anyFace(int weight, bool italic);

}  // namespace kvx::platform::gdi
