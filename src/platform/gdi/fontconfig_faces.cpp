// Installed faces through fontconfig.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/gdi/faces.h"

namespace kvx::platform::gdi {

namespace {

// Lets Pattern own an FcPattern, so every return path in match destroys both patterns.
struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// call_once makes concurrent first matches initialise fontconfig just once.
void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        FcInit();
        // Gives fontconfig's caches back at exit, so leak checkers see only our own blocks.
        std::atexit(FcFini);
    });
}

// An ASCII case-insensitive comparison; the length check first lets std::equal walk both strings
// safely.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Converts fontconfig's weight scale to the platform's, testing from the heaviest threshold down.
// Demibold maps to 600, medium to 500, and anything lighter, light included, to 400.
int platformWeight(int fcWeight) {
    if (fcWeight >= FC_WEIGHT_BOLD) return 700;
    if (fcWeight >= FC_WEIGHT_DEMIBOLD) return 600;
    if (fcWeight >= FC_WEIGHT_MEDIUM) return 500;
    return 400;
}

// Builds a request pattern, applies configured and default substitutions, and takes fontconfig's
// best match. Unless anyFamily is set, the result counts only when one of its family names equals
// the requested one.
std::optional<InstalledFace> match(const char* family, int weight, bool italic, bool anyFamily) {
    initialiseOnce();
    Pattern pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    // Only regular or bold is requested, so 500 asks for regular and 600 or more asks for bold.
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    // Configured rules, then defaults, must be applied to the pattern before FcFontMatch for the
    // match to follow the user's setup.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    Pattern found(FcFontMatch(nullptr, pattern.get(), &result));
    if (!found) return std::nullopt;

    InstalledFace face;
    bool named = anyFamily;
    FcChar8* name = nullptr;
    // A font may carry several family names, for instance in different languages. The first is
    // kept unless one equals the request, in which case that spelling is reported.
    for (int n = 0; FcPatternGetString(found.get(), FC_FAMILY, n, &name) == FcResultMatch; ++n) {
        if (n == 0) face.family = reinterpret_cast<const char*>(name);
        if (sameName(reinterpret_cast<const char*>(name), family)) {
            face.family = reinterpret_cast<const char*>(name);
            named = true;
        }
    }
    // fontconfig always answers with some face; a face of another family is no match here.
    if (!named) return std::nullopt;
    FcChar8* file = nullptr;
    if (FcPatternGetString(found.get(), FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
    face.file = reinterpret_cast<const char*>(file);
    // Results are not checked, so missing index, weight or slant values keep their initial
    // defaults.
    FcPatternGetInteger(found.get(), FC_INDEX, 0, &face.index);
    int fcWeight = FC_WEIGHT_REGULAR;
    FcPatternGetInteger(found.get(), FC_WEIGHT, 0, &fcWeight);
    face.weight = platformWeight(fcWeight);
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(found.get(), FC_SLANT, 0, &slant);
    // Oblique as well as italic counts as slanted.
    face.italic = slant != FC_SLANT_ROMAN;
    // fontconfig's own rules may answer a bold or italic request with a regular face it
    // marks for emboldening or slanting: that face is not bold or italic of its own.
    FcBool embolden = FcFalse;
    if (FcPatternGetBool(found.get(), FC_EMBOLDEN, 0, &embolden) == FcResultMatch && embolden) face.weight = 400;
    FcMatrix* matrix = nullptr;
    if (FcPatternGetMatrix(found.get(), FC_MATRIX, 0, &matrix) == FcResultMatch && matrix != nullptr && matrix->xy != 0)
        face.italic = false;
    return face;
}

}  // namespace

// Exact family only, so callers can fall through a list of candidates.
std::optional<InstalledFace> findFamily(const std::string& family, int weight, bool italic) {
    return match(family.c_str(), weight, italic, false);
}

// Any family is accepted here, so this fails only when fontconfig matches nothing.
std::optional<InstalledFace> anyFace(int weight, bool italic) { return match("sans-serif", weight, italic, true); }

}  // namespace kvx::platform::gdi
