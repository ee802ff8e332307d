// Text drawn with FreeType: glyph outlines are stretched, emboldened or slanted as the logical
// font asks, turned by the escapement and rendered anti-aliased straight into the target.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "platform/gdi/faces.h"
#include "platform/gdi/text.h"

namespace kvx::platform::gdi {

namespace {

// Created on first use and never released. If FT_Init_FreeType fails the handle stays null, and
// openFace then refuses every face.
FT_Library library() {
    static FT_Library instance = [] {
        FT_Library created = nullptr;
        FT_Init_FreeType(&created);
        return created;
    }();
    return instance;
}

struct FaceDeleter {
    void operator()(FT_FaceRec_* face) const { FT_Done_Face(face); }
};
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceDeleter>;

// The index selects one face within a collection file; null when the library or the file cannot be
// opened.
FacePtr openFace(const InstalledFace& installed) {
    FT_Face face = nullptr;
    if (library() == nullptr || FT_New_Face(library(), installed.file.c_str(), installed.index, &face) != 0) return nullptr;
    return FacePtr(face);
}

// The platform's cell: usWinAscent + usWinDescent of the OS/2 table where there is one.
struct CellUnits {
    double ascent;
    double descent;
    double averageWidth;
};
// Begins with FreeType's ascender and negated descender and half an em as the average width. When
// an OS/2 table is present, its win metrics (if their sum is positive) and xAvgCharWidth (if
// positive) replace them. A cell still of zero height falls back to an 80/20 split of the em.
// Example: em 2048 with winAscent 1854 and winDescent 434 gives a 2288-unit cell.
CellUnits cellUnits(FT_Face face) {
    // A face that reports no units per em is treated as 2048 so the divisions below stay finite.
    const double em = face->units_per_EM > 0 ? face->units_per_EM : 2048;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    CellUnits units{static_cast<double>(face->ascender), -static_cast<double>(face->descender), em / 2};
    if (os2 != nullptr && os2->version != 0xFFFF) {
        if (os2->usWinAscent + os2->usWinDescent > 0) units = {double(os2->usWinAscent), double(os2->usWinDescent), em / 2};
        if (os2->xAvgCharWidth > 0) units.averageWidth = os2->xAvgCharWidth;
    }
    if (units.ascent + units.descent <= 0) units = {em * 0.8, em * 0.2, units.averageWidth};
    return units;
}

constexpr double kObliqueSlant = 0.2126;  // the slant FreeType gives a synthetic oblique

// 16.16 fixed point for FT_Matrix entries; pos26 gives 26.6, so pos26(1.5) is 96.
FT_Fixed fixed(double value) { return static_cast<FT_Fixed>(std::lround(value * 65536.0)); }
FT_Pos pos26(double value) { return static_cast<FT_Pos>(std::lround(value * 64.0)); }

struct SpanContext {
    DrawTarget* target;
    COLORREF color;
};

// FreeType calls this for each scan line of coverage spans; spans are clipped to the target's
// width before blending.
void blendSpans(int y, int count, const FT_Span* spans, void* user) {
    auto* context = static_cast<SpanContext*>(user);
    // Example: y = -1 is row 0 and y = -10 is row 9.
    const int row = -y - 1;  // outlines are drawn y-up with the target's row r at y = -r - 1
    if (row < 0 || row >= context->target->height()) return;
    for (int i = 0; i < count; ++i) {
        const int left = std::max<int>(spans[i].x, 0);
        const int right = std::min<int>(spans[i].x + spans[i].len, context->target->width());
        if (right > left && spans[i].coverage > 0)
            context->target->blendRun(left, row, right - left, spans[i].coverage, context->color);
    }
}

void renderOutline(FT_Outline& outline, DrawTarget& target, COLORREF color) {
    SpanContext context{&target, color};
    FT_Raster_Params params{};
    params.source = &outline;
    // DIRECT sends spans to blendSpans instead of a bitmap. CLIP with this box (x 0 to width, y
    // -height to 0) drops everything outside the target in the y-up frame.
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = blendSpans;
    params.user = &context;
    params.clip_box = {0, -static_cast<FT_Pos>(target.height()), static_cast<FT_Pos>(target.width()), 0};
    FT_Outline_Render(library(), &outline, &params);
}

}  // namespace

// Everything except the linked faces is set by realise in the constructor and not changed
// afterwards; if no face opens, face stays null and layout yields no glyphs.
struct Font::Impl {
    LogFont logFont;
    FaceChoice choice;
    FacePtr face;
    // Left empty until faceFor first meets a character the chosen face lacks.
    std::vector<FacePtr> links;  // opened on first need
    bool linksOpened = false;
    double emHeight = 0;          // pixels
    double widthScale = 1;        // horizontal stretch against the face's own proportion
    TextMetrics metrics;
    // Added to every advance and passed to FT_Outline_Embolden; zero unless bold is synthesised.
    FT_Pos boldStrength = 0;      // 26.6, synthetic bold only
    double underlinePosition = 0, underlineThickness = 0, strikePosition = 0, strikeThickness = 0;

    void realise();
    // At 72 dpi points equal pixels. Example: emHeight 20 with widthScale 1.2 sets a 24 px by 20
    // px em, stretching glyphs sideways.
    void sizeFace(FT_Face target) const {
        const double emWidth = emHeight * widthScale;
        FT_Set_Char_Size(target, pos26(emWidth), pos26(emHeight), 72, 72);
    }
    // The face that has `codePoint`, the chosen one when none has.
    FT_Face faceFor(char32_t codePoint);

    struct Glyph {
        FT_Face face;
        FT_UInt index;
        double penX;  // pixels from the start of the text
    };
    std::vector<Glyph> layout(std::u16string_view text, double& advance);
};

// Tries the table's families in order, then anyFace, and opens the first face found. It then
// derives the em size, the horizontal stretch, metrics and decoration lines from that face's cell.
void Font::Impl::realise() {
    const bool wantBold = logFont.weight >= 600;
    std::optional<InstalledFace> installed;
    for (const std::string& family : FaceTable::installed().familiesFor(logFont.faceName)) {
        installed = findFamily(family, logFont.weight, logFont.italic);
        if (installed) break;
    }
    if (!installed) installed = anyFace(logFont.weight, logFont.italic);
    if (installed) face = openFace(*installed);
    if (!face) return;
    choice.family = installed->family;
    choice.file = installed->file;
    // Bold is synthesised when 600 or more is asked and the found face is lighter; italic when
    // asked and the face is upright.
    choice.syntheticBold = wantBold && installed->weight < 600;
    choice.syntheticItalic = logFont.italic && !installed->italic;

    const CellUnits units = cellUnits(face.get());
    const double em = face->units_per_EM > 0 ? face->units_per_EM : 2048;
    // A positive height is the whole cell. Example: height 24 with em 2048 and a 2288-unit cell
    // gives emHeight 24 × 2048 / 2288 ≈ 21.5 px. A negative height is the em itself, and zero
    // falls back to 16 px.
    if (logFont.height > 0) emHeight = logFont.height * em / (units.ascent + units.descent);
    else if (logFont.height < 0) emHeight = -logFont.height;
    else emHeight = 16;
    const double averageAtEm = units.averageWidth * emHeight / em;
    // Example: average width 904 units at emHeight 21.5 and em 2048 is about 9.5 px, so width 12
    // gives widthScale about 1.27 and an average width of 12 after stretching.
    widthScale = logFont.width > 0 && averageAtEm > 0 ? logFont.width / averageAtEm : 1.0;
    sizeFace(face.get());

    metrics.ascent = static_cast<int>(std::lround(units.ascent * emHeight / em));
    metrics.descent = static_cast<int>(std::lround(units.descent * emHeight / em));
    metrics.height = metrics.ascent + metrics.descent;
    metrics.averageCharWidth = static_cast<int>(std::lround(averageAtEm * widthScale));
    // Any bold request reports 700, even when synthesised; otherwise the found face's weight.
    metrics.weight = wantBold ? FW_BOLD : installed->weight;
    // One twenty-fourth of the em: at emHeight 24 that is 1 px, or 64 in 26.6.
    if (choice.syntheticBold) boldStrength = pos26(emHeight / 24.0);

    const double scale = emHeight / em;
    // Font units scaled to pixels in the y-up frame, where a negative position lies below the
    // baseline; thickness is at least 1 px.
    underlinePosition = face->underline_position * scale;
    underlineThickness = std::max(1.0, face->underline_thickness * scale);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face.get(), FT_SFNT_OS2));
    // OS/2 strikeout values are used when positive; otherwise 0.26 em up, with the underline's
    // thickness.
    strikePosition = os2 != nullptr && os2->yStrikeoutPosition > 0 ? os2->yStrikeoutPosition * scale : emHeight * 0.26;
    strikeThickness = os2 != nullptr && os2->yStrikeoutSize > 0 ? os2->yStrikeoutSize * scale : underlineThickness;
}

// The chosen face is asked first, then each linked face in table order. When none has the
// character, the chosen face is returned and its glyph 0 is drawn.
FT_Face Font::Impl::faceFor(char32_t codePoint) {
    if (FT_Get_Char_Index(face.get(), codePoint) != 0) return face.get();
    if (!linksOpened) {
        // Set before the search, so a table whose linked families are missing is searched only
        // once.
        linksOpened = true;
        for (const std::string& family : FaceTable::installed().links) {
            if (auto installed = findFamily(family, logFont.weight, logFont.italic)) {
                if (FacePtr link = openFace(*installed)) {
                    // Sized like the chosen face, so glyphs from links match its em and stretch.
                    sizeFace(link.get());
                    links.push_back(std::move(link));
                }
            }
        }
    }
    for (const FacePtr& link : links)
        if (FT_Get_Char_Index(link.get(), codePoint) != 0) return link.get();
    return face.get();
}

// Walks UTF-16 units, joining surrogate pairs; a lone surrogate passes through as its own code
// point. Glyphs that fail to load are skipped and add no advance. Pen positions and the total
// advance are in pixels.
std::vector<Font::Impl::Glyph> Font::Impl::layout(std::u16string_view text, double& advance) {
    std::vector<Glyph> glyphs;
    advance = 0;
    if (!face) return glyphs;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t codePoint = text[i];
        if (codePoint >= 0xD800 && codePoint < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        FT_Face glyphFace = faceFor(codePoint);
        const FT_UInt index = FT_Get_Char_Index(glyphFace, codePoint);
        // Loaded here only for the advance; draw loads each glyph again because the slot holds
        // only the most recent one.
        if (FT_Load_Glyph(glyphFace, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
        glyphs.push_back({glyphFace, index, advance});
        // The 26.6 advance plus the bold strength, divided by 64 to give pixels.
        advance += (glyphFace->glyph->advance.x + boldStrength) / 64.0;
    }
    return glyphs;
}

// realise runs here, so every accessor sees the final state.
Font::Font(const LogFont& logFont) : impl_(std::make_unique<Impl>()) {
    impl_->logFont = logFont;
    impl_->realise();
}
Font::~Font() = default;
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;

const LogFont& Font::logFont() const { return impl_->logFont; }
const FaceChoice& Font::face() const { return impl_->choice; }
TextMetrics Font::metrics() const { return impl_->metrics; }

// Width is the rounded sum of advances; height is the cell height whatever the text, and width is
// 0 when no face opened.
Font::Extent Font::measure(std::u16string_view text) const {
    double advance = 0;
    impl_->layout(text, advance);
    return {static_cast<int>(std::lround(advance)), impl_->metrics.height};
}

void Font::draw(DrawTarget& target, int x, int y, std::u16string_view text, const TextStyle& style) const {
    Impl& font = *impl_;
    double advance = 0;
    const std::vector<Impl::Glyph> glyphs = font.layout(text, advance);
    // Checked after layout, which has already set advance to 0 in that case.
    if (!font.face) return;

    // The text's own frame, y up, with the reference point at the origin.
    const unsigned horizontal = style.align & TA_CENTER;
    // Masking with TA_CENTER (6) keeps only the horizontal bits; TA_RIGHT (2) is a subset of them,
    // hence the exact comparisons.
    const double startX = horizontal == TA_CENTER ? -advance / 2 : horizontal == TA_RIGHT ? -advance : 0;
    const unsigned vertical = style.align & TA_BASELINE;
    // In the y-up frame, top alignment puts the baseline an ascent below the point and bottom
    // alignment a descent above it.
    const double baseline = vertical == TA_BASELINE ? 0 : vertical == TA_BOTTOM ? font.metrics.descent : -font.metrics.ascent;

    // Tenths of a degree to radians: 900 is a quarter turn.
    const double angle = font.logFont.escapement / 10.0 * std::numbers::pi / 180.0;
    // A counter-clockwise rotation in the y-up frame, in FT_Matrix order xx, xy, yx, yy.
    const FT_Matrix turn{fixed(std::cos(angle)), fixed(-std::sin(angle)), fixed(std::sin(angle)), fixed(std::cos(angle))};
    // Shears x by 0.2126 times y, so points above the baseline lean right.
    const FT_Matrix slant{fixed(1), fixed(kObliqueSlant), 0, fixed(1)};
    const FT_Pos originX = pos26(x);
    // The target's y runs down, so it is negated into the y-up frame that blendSpans maps back to
    // rows.
    const FT_Pos originY = pos26(-y);

    // Turning before moving makes the rotation pivot on the reference point.
    auto place = [&](FT_Outline& outline) {
        FT_Outline_Transform(&outline, &turn);
        FT_Outline_Translate(&outline, originX, originY);
    };
    // Builds a stack-held, one-contour rectangle (its contour ends at point 3) in the text frame,
    // then turns, places and renders it.
    auto drawBox = [&](double left, double bottom, double right, double top, COLORREF color) {
        FT_Vector points[4] = {{pos26(left), pos26(bottom)}, {pos26(right), pos26(bottom)},
                               {pos26(right), pos26(top)}, {pos26(left), pos26(top)}};
        char tags[4] = {FT_CURVE_TAG_ON, FT_CURVE_TAG_ON, FT_CURVE_TAG_ON, FT_CURVE_TAG_ON};
        short contours[1] = {3};
        FT_Outline box{};
        box.n_contours = 1;
        box.n_points = 4;
        box.points = points;
        box.tags = tags;
        box.contours = contours;
        place(box);
        renderOutline(box, target, color);
    };

    // Drawn first so the glyphs blend over it; it spans the advance and the full cell.
    if (style.mode == BackgroundMode::Opaque)
        drawBox(startX, baseline - font.metrics.descent, startX + advance, baseline + font.metrics.ascent, style.background);

    for (const Impl::Glyph& glyph : glyphs) {
        if (FT_Load_Glyph(glyph.face, glyph.index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
        FT_GlyphSlot slot = glyph.face->glyph;
        // Only outlines can be emboldened, sheared and turned here.
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE) continue;
        FT_Outline& outline = slot->outline;
        // Embolden and shear act while the glyph is still at its own origin, so slant pivots on
        // the glyph's baseline. Only then is it moved to its pen position and turned with the rest
        // of the text.
        if (font.boldStrength > 0) FT_Outline_Embolden(&outline, font.boldStrength);
        if (font.choice.syntheticItalic) FT_Outline_Transform(&outline, &slant);
        FT_Outline_Translate(&outline, pos26(startX + glyph.penX), pos26(baseline));
        place(outline);
        renderOutline(outline, target, style.color);
    }
    if (font.logFont.underline) {
        const double top = baseline + font.underlinePosition;
        // The underline hangs down by its thickness from its position.
        drawBox(startX, top - font.underlineThickness, startX + advance, top, style.color);
    }
    if (font.logFont.strikeout) {
        const double bottom = baseline + font.strikePosition;
        // The strikeout rises by its thickness from its position.
        drawBox(startX, bottom, startX + advance, bottom + font.strikeThickness, style.color);
    }
}

}  // namespace kvx::platform::gdi
