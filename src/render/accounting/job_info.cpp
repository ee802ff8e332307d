// [JobInfo], [LetterHead] and [WaterMark]: the settings of the page being started.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/paper_table.h"
#include "common/shared_state.h"
#include "platform/base/codepage.h"
#include "platform/profile/profile.h"
#include "render/accounting/accounting.h"
#include "render/render_trace.h"
#include "render/transform/page_settings.h"

namespace kvx::render {
namespace {

namespace ji = state::jobinfo;
namespace ov = state::overlay;

// The values of one section, stored together by one replacement of the file: a page start
// costs one pass over a state file however large it has grown.
class SectionWriter {
public:
    // The section name is kept as a view, so the text it refers to must outlive the writer;
    // nothing reaches the file until destruction.
    SectionWriter(std::string file, std::string_view section) : file_(std::move(file)), section_(section) {}
    // Every collected entry is written by this one call, in the order it was put, when the writer
    // goes out of scope.
    ~SectionWriter() { platform::profile::writeTexts(file_, section_, entries_); }
    // Copying is refused so that one section is never written twice by two writers.
    SectionWriter(const SectionWriter&) = delete;
    SectionWriter& operator=(const SectionWriter&) = delete;

    // Numbers and flags are stored as decimal text: a bool becomes "0" or "1", and 50 becomes
    // "50".
    void put(std::string_view key, long long value) { put(key, std::to_string(value)); }
    void put(std::string_view key, const std::string& value) { entries_.emplace_back(key, value); }

private:
    std::string file_;
    // A view, not a copy; callers pass the section constants.
    std::string_view section_;
    std::vector<std::pair<std::string, std::string>> entries_;
};

// A fixed-count text of the overlay record: `count` characters converted, the value ending
// at the first zero character.
template <std::size_t N>
std::string overlayText(const char16_t (&text)[N], std::size_t count) {
    // Never reads past the array, even when `count` is larger than N.
    const std::size_t limit = std::min(count, N);
    const std::u16string_view all(text, limit);
    // find gives npos when there is no zero character, and the min turns that into the whole view:
    // "Ab\0xy" gives "Ab", "Abc" without a zero gives "Abc".
    return platform::utf16ToUtf8(all.substr(0, std::min(all.find(u'\0'), all.size())));
}

// The writer is taken by rvalue so the caller can pass a temporary; that temporary writes the
// section when the caller's statement ends, after every put here.
void writeLetterHead(SectionWriter&& out, const OverlaySettings& lh) {
    out.put(ov::kPrinting, lh.printing);
    out.put(ov::kPlacement, lh.placement);
    out.put(ov::kFirstOnly, lh.firstonly);
    // Up to 120 characters of text and 32 of font name, as in the water mark.
    out.put(ov::kText, overlayText(lh.text, 120));
    out.put(ov::kFontName, overlayText(lh.fontname, 32));
    out.put(ov::kFontSize, lh.fontsize);
    out.put(ov::kFontColor, lh.fontcolor);
    out.put(ov::kUnderline, lh.underline);
    out.put(ov::kBold, lh.bold);
    out.put(ov::kItalic, lh.italic);
    out.put(ov::kStrikeout, lh.strikeout);
}

// Writes the letter head's fields plus those only a water mark has: type, intensity, offsets and
// unit, angle, outline, and an image file (up to 260 characters), its format and size.
void writeWaterMark(SectionWriter&& out, const OverlaySettings& wm) {
    out.put(ov::kPrinting, wm.printing);
    out.put(ov::kPlacement, wm.placement);
    out.put(ov::kType, wm.type);
    out.put(ov::kFirstOnly, wm.firstonly);
    out.put(ov::kIntensity, wm.intensity);
    out.put(ov::kXOffset, wm.xoffset);
    out.put(ov::kYOffset, wm.yoffset);
    out.put(ov::kUnit, wm.unit);
    out.put(ov::kText, overlayText(wm.text, 120));
    out.put(ov::kFontName, overlayText(wm.fontname, 32));
    out.put(ov::kFontSize, wm.fontsize);
    out.put(ov::kFontColor, wm.fontcolor);
    out.put(ov::kAngle, wm.angle);
    out.put(ov::kUnderline, wm.underline);
    out.put(ov::kBold, wm.bold);
    out.put(ov::kItalic, wm.italic);
    out.put(ov::kOutline, wm.outline);
    out.put(ov::kStrikeout, wm.strikeout);
    out.put(ov::kFile, overlayText(wm.file, 260));
    out.put(ov::kFormat, wm.format);
    out.put(ov::kImageSize, wm.imagesize);
}

}  // namespace

// Only these three values are mapped, to 1, 2 and 3; every other paper type is written as 0.
int jobInfoPaperType(int paperType) {
    switch (paperType) {
        case 358: return 1;
        case 359: return 2;
        case 360: return 3;
        default: return 0;
    }
}

// Writes the job section and then, for each overlay being printed, its own section, all to the
// shared state file; with either pointer null nothing is written.
void SetCurrentPage(const BuildProfile& profile, const platform::DEVMODEW* publicDm, const OEMDEV* settings) {
    kTrace.verbose("SetCurrentPage log\r\n");
    if (publicDm == nullptr || settings == nullptr) {
        kTrace.error("SetCurrentPage: no device mode, no job information written\r\n");
        return;
    }
    const platform::DEVMODEW& dm = *publicDm;
    const OEMDEV& s = *settings;
    const std::string file = state::sharedStatePath(profile);

    // The page's index comes from the device mode's paper size, width and length.
    const int paperIndex = paperIndexOf(dm.dmPaperSize, dm.dmPaperWidth, dm.dmPaperLength, kTrace);
    int zoomOptions = s.ZoomOptions;
    // The zoom target's index uses the zoom paper size but the page's own width and length.
    int zoomPaperIndex = paperIndexOf(s.ZoomPaperSize, dm.dmPaperWidth, dm.dmPaperLength, kTrace);
    // This applies only when no zoom was chosen; a zoom the user set is kept as it is.
    if (zoomOptions == 0 && isLargePaper(paperIndex)) {
        // Large paper is always reduced, to A4.
        zoomOptions = 1;
        zoomPaperIndex = 0;
    }
    const int pages = pagesPerSheet(s.NupPages);

    {
    // The braces end this writer before the overlay sections are written, so the job section is
    // stored first and each section is stored by its own pass.
    SectionWriter out(file, ji::kSection);
    out.put(ji::kOS, std::string("2000"));
    out.put(ji::kManualDouble, s.ManuDblPrtFlag);
    out.put(ji::kXResolution, s.xResolution);
    out.put(ji::kPrintQuality, s.PrintQuality);
    out.put(ji::kYResolution, dm.dmYResolution);
    out.put(ji::kColorMode, s.ColorMode);
    // Orientation 2 (landscape in DEVMODE) is written as 1; any other value is written as 0.
    out.put(ji::kOrientation, dm.dmOrientation == 2 ? 1 : 0);
    out.put(ji::kCopies, dm.dmCopies);
    out.put(ji::kCollate, dm.dmCollate);
    out.put(ji::kPaperSize, paperIndex);
    out.put(ji::kPaperType, jobInfoPaperType(s.PaperType));
    out.put(ji::kTonerSave, s.TonerSave);
    // With one page per sheet the layout is written as 0, whatever was chosen.
    out.put(ji::kPrintLayout, pages == 1 ? 0 : s.PrintLayout);
    out.put(ji::kNupPages, pages);
    out.put(ji::kNupOrder, s.NupOrder);
    out.put(ji::kNupFrame, s.NupFrame);
    out.put(ji::kZoomOptions, zoomOptions);
    out.put(ji::kZoomPaperSize, zoomPaperIndex);
    out.put(ji::kZoomTo, s.ZoomTo);
    out.put(ji::kZoomRatio, s.ZoomRatio);
    out.put(ji::kZoomLocation, s.ZoomLocation);
    out.put(ji::kRotate180, s.Rotate180);
    out.put(ji::kChangeStyle, s.ChangeStyle);
    // Margins are stored multiplied by ten: 5 becomes 50.
    out.put(ji::kTopMargin, s.TopMargin * 10);
    out.put(ji::kLeftMargin, s.LeftMargin * 10);
    out.put(ji::kPaperWidth, dm.dmPaperWidth);
    out.put(ji::kPaperLength, dm.dmPaperLength);
    out.put(ji::kUserWidth, s.UserWidth);
    out.put(ji::kUserLength, s.UserLength);
    out.put(ji::kPoster, posterCount(s.Poster));
    out.put(ji::kDSided, s.DSided);
    out.put(ji::kDsEdge, s.ds_edge);
    // Only the overlays' printing flags go into the job section; their details go into their own
    // sections below.
    out.put(ji::kLetterHead, s.LetterHead.printing);
    out.put(ji::kWaterMark, s.WaterMark.printing);
    }

    // An overlay section is written only when its printing flag is nonzero.
    if (s.LetterHead.printing != 0) writeLetterHead(SectionWriter(file, ov::kLetterHeadSection), s.LetterHead);
    if (s.WaterMark.printing != 0) writeWaterMark(SectionWriter(file, ov::kWaterMarkSection), s.WaterMark);
}

}  // namespace kvx::render
