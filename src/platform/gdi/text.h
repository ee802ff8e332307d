// Fonts and text as the platform's drawing offers them: a logical font (face name, height,
// width, escapement, weight, italic, underline, strikeout) is realised on an installed face,
// measured, and drawn anti-aliased into a DrawTarget, turned by its escapement.
//
// Faces: a Windows face name ("Arial", "宋体", "Times New Roman") is looked up in the face
// substitution table (data/fonts/face-substitutes.txt, the platform's FontSubstitutes and
// SystemLink), whose families are found through fontconfig. A face that is not installed
// falls back to the table's default families and then to whatever fontconfig offers for
// sans-serif; characters the chosen face lacks are drawn from the table's linked faces
// (a CJK face for Chinese text). A font always draws text.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/bitmaps.h"

namespace kvx::platform::gdi {

inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;

struct LogFont {
    int height = 0;      // > 0: cell height (ascent + descent) in pixels; < 0: character (em) height
    int width = 0;       // average character width in pixels; 0: the face's own proportion
    int escapement = 0;  // tenths of a degree, counter-clockwise
    int orientation = 0;
    int weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    int charSet = 1;  // DEFAULT_CHARSET
    std::u16string faceName;
};

struct TextMetrics {
    int height = 0;  // ascent + descent
    int ascent = 0;
    int descent = 0;
    int averageCharWidth = 0;
    int weight = FW_NORMAL;
};

// Text alignment of the reference point (combinations of one horizontal and one vertical).
enum TextAlign : unsigned {
    TA_LEFT = 0,
    TA_TOP = 0,
    TA_RIGHT = 2,
    TA_CENTER = 6,
    TA_BOTTOM = 8,
    TA_BASELINE = 24,
};

enum class BackgroundMode { Transparent, Opaque };

struct TextStyle {
    COLORREF color = kBlack;
    COLORREF background = kWhite;
    BackgroundMode mode = BackgroundMode::Transparent;
    unsigned align = TA_LEFT | TA_TOP;
};

// Where a face came from, for tests and traces.
struct FaceChoice {
    std::string family;    // the installed family drawn with
    std::string file;
    bool syntheticBold = false;
    bool syntheticItalic = false;
};

class Font {
public:
    explicit Font(const LogFont& logFont);
    ~Font();
    Font(Font&&) noexcept;
    Font& operator=(Font&&) noexcept;

    const LogFont& logFont() const;
    const FaceChoice& face() const;
    TextMetrics metrics() const;
    // Advance width and cell height of the text along its own baseline, unturned.
    struct Extent {
        int width = 0;
        int height = 0;
    };
    Extent measure(std::u16string_view text) const;
    // Draws `text` with its reference point at (x, y) of `target`, turned by the escapement
    // around that point. Pixels outside the target are dropped.
    void draw(DrawTarget& target, int x, int y, std::u16string_view text, const TextStyle& style) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The Windows face names a person can choose from (the table's faces, without the dialog
// font's aliases): Latin names alphabetically, then the Chinese ones in the table's order.
std::vector<std::u16string> windowsFaceNames();

// The substitution table in use: the file named by KVX520_FONT_TABLE, else the shipped one.
std::string faceTablePath();
// Installed families tried for `faceName`, in order (the table's row, then its defaults).
std::vector<std::string> substituteFamilies(std::u16string_view faceName);

}  // namespace kvx::platform::gdi
