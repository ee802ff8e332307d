// [JobInfo], [LetterHead] and [WaterMark] as a job leaves them in the shared state file.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "render/accounting/accounting_host.h"
#include "common/shared_state.h"
#include "platform/base/codepage.h"
#include "platform/profile/profile.h"
#include "render/accounting/accounting.h"

namespace kvx::render {
namespace {

using test::AccountingHost;
namespace ji = state::jobinfo;
namespace ov = state::overlay;

// Reads a [JobInfo] key, giving "<missing>" when the job did not write it.
std::string jobInfo(std::string_view key) { return AccountingHost::read(ji::kSection, key); }

TEST(JobInfoTest, EveryKeyOfAPlainJob) {
    AccountingHost job;
    job.smallPaper();
    OEMDEV& s = job.settings();
    // A zero resolution is recorded as it stands.
    s.xResolution = 0;
    s.ColorMode = 1;
    s.ManuDblPrtFlag = 1;
    s.TonerSave = 1;
    s.NupPages = 0;
    s.PrintLayout = 3;  // recorded as 0: one page per sheet
    s.NupOrder = 2;
    s.NupFrame = 1;
    s.ZoomOptions = 0;
    s.ZoomPaperSize = 13;  // B5 -> index 4
    s.ZoomTo = 1;
    s.ZoomRatio = 77;
    s.ZoomLocation = 1;
    s.Rotate180 = 1;
    s.ChangeStyle = 1;
    s.TopMargin = 12;
    s.LeftMargin = -3;
    s.Poster = 1;
    s.DSided = 1;
    s.ds_edge = 1;
    s.PaperType = 360;
    job.devmode().dmCopies = 3;
    job.devmode().dmCollate = 1;
    job.devmode().dmOrientation = 2;
    // Worked values: margins are recorded times ten (12 gives "120", -3 gives "-30"), PaperType
    // 360 gives 3, Poster 1 gives 2 sheets, A5 gives paper index 2, and landscape (2) gives
    // orientation "1".
    job.document(1);

    // Some values come from the block after the job, because the job itself rewrites them.
    const std::map<std::string_view, std::string> expected{
        {ji::kOS, "2000"},          {ji::kManualDouble, "1"},  {ji::kXResolution, "0"},
        {ji::kPrintQuality, "300"}, {ji::kYResolution, "300"}, {ji::kColorMode, "1"},
        {ji::kOrientation, "1"},    {ji::kCopies, "3"},        {ji::kCollate, std::to_string(job.devmode().dmCollate)},
        {ji::kPaperSize, "2"},      {ji::kPaperType, "3"},     {ji::kTonerSave, "1"},
        {ji::kPrintLayout, "0"},    {ji::kNupPages, "1"},      {ji::kNupOrder, "2"},
        {ji::kNupFrame, "1"},       {ji::kZoomOptions, "0"},   {ji::kZoomPaperSize, "4"},
        {ji::kZoomTo, "1"},         {ji::kZoomRatio, std::to_string(job.settings().ZoomRatio)},
        {ji::kZoomLocation, "1"},   {ji::kRotate180, std::to_string(job.settings().Rotate180)},
        {ji::kChangeStyle, "1"},    {ji::kTopMargin, "120"},   {ji::kLeftMargin, "-30"},
        {ji::kPaperWidth, "1480"},  {ji::kPaperLength, "2100"},
        {ji::kUserWidth, std::to_string(job.settings().UserWidth)},
        {ji::kUserLength, std::to_string(job.settings().UserLength)},
        {ji::kPoster, "2"},         {ji::kDSided, "1"},        {ji::kDsEdge, "1"},
        {ji::kLetterHead, "0"},     {ji::kWaterMark, "0"},
    };
    // A mismatch prints the key, so one run shows every wrong value.
    for (const auto& [key, value] : expected) EXPECT_EQ(jobInfo(key), value) << key;
    // UserWidth matches the 1480 of the device mode after the job.
    EXPECT_EQ(job.settings().UserWidth, 1480);  // EnablePDEV copied the paper into the block
    // Orientation is recorded from the public device mode, landscape being 2.
    EXPECT_EQ(job.devmode().dmOrientation, 2);
}

// nupIndex is the pages-per-sheet index set in the block, layout the PrintLayout set, and the last
// two members what the job records.
struct NupCase {
    int nupIndex;
    int layout;
    const char* pages;
    const char* recordedLayout;
};

TEST(JobInfoTest, PagesPerSheetAndLayout) {
    // Indexes 0 to 5 give 1, 2, 4, 6, 9 and 16 pages, while out-of-range 7 and -1 fall back to 1.
    // The layout is recorded as 0 whenever one page is printed per sheet.
    for (const NupCase c : {NupCase{0, 2, "1", "0"}, NupCase{1, 2, "2", "2"}, NupCase{2, 1, "4", "1"},
                            NupCase{3, 1, "6", "1"}, NupCase{4, 1, "9", "1"}, NupCase{5, 1, "16", "1"},
                            NupCase{7, 2, "1", "0"}, NupCase{-1, 2, "1", "0"}}) {
        SCOPED_TRACE(c.nupIndex);
        AccountingHost job;
        job.smallPaper();
        job.settings().NupPages = static_cast<std::int16_t>(c.nupIndex);
        job.settings().PrintLayout = static_cast<std::int16_t>(c.layout);
        job.document(1);
        EXPECT_EQ(jobInfo(ji::kNupPages), c.pages);
        EXPECT_EQ(jobInfo(ji::kPrintLayout), c.recordedLayout);
    }
}

TEST(JobInfoTest, LargePaperIsRecordedAsReducedToA4) {
    // Each large form gets its own paper index, and zoom is switched on with output index 0
    // whatever ZoomPaperSize held.
    for (const auto& [form, width, length, index] :
         {std::tuple{8, 2970, 4200, "1"}, std::tuple{12, 2570, 3640, "3"}, std::tuple{363, 3280, 4530, "24"}}) {
        SCOPED_TRACE(form);
        AccountingHost job;
        job.devmode().dmPaperSize = static_cast<std::int16_t>(form);
        job.devmode().dmPaperWidth = static_cast<std::int16_t>(width);
        job.devmode().dmPaperLength = static_cast<std::int16_t>(length);
        job.settings().ZoomOptions = 0;
        job.settings().ZoomPaperSize = 11;  // A5, overridden
        // At 150 dpi the large forms make fewer pixels per page than at 300.
        job.devmode().dmPrintQuality = 150;
        job.devmode().dmYResolution = 150;
        job.document(1);
        EXPECT_EQ(jobInfo(ji::kPaperSize), index);
        EXPECT_EQ(jobInfo(ji::kZoomOptions), "1");
        EXPECT_EQ(jobInfo(ji::kZoomPaperSize), "0");
    }
}

// With zoom already on, its chosen A5 is kept and recorded as index 2, the same index A5 gets as a
// paper size.
TEST(JobInfoTest, ZoomKeepsItsOwnOutputPaper) {
    AccountingHost job;
    job.devmode().dmPaperSize = 8;  // A3
    job.devmode().dmPaperWidth = 2970;
    job.devmode().dmPaperLength = 4200;
    job.settings().ZoomOptions = 1;
    job.settings().ZoomPaperSize = 11;  // A5
    job.devmode().dmPrintQuality = 150;
    job.devmode().dmYResolution = 150;
    job.document(1);
    EXPECT_EQ(jobInfo(ji::kZoomOptions), "1");
    EXPECT_EQ(jobInfo(ji::kZoomPaperSize), "2");
}

TEST(JobInfoTest, MediaTypesAndPosterSheets) {
    // Only 358 to 360 map to 1 to 3, while their neighbours and 0 give 0.
    EXPECT_EQ(jobInfoPaperType(358), 1);
    EXPECT_EQ(jobInfoPaperType(359), 2);
    EXPECT_EQ(jobInfoPaperType(360), 3);
    EXPECT_EQ(jobInfoPaperType(0), 0);
    EXPECT_EQ(jobInfoPaperType(357), 0);
    EXPECT_EQ(jobInfoPaperType(361), 0);
    // Poster 0 gives 1 sheet, 1 gives 2, 2 gives 4, and 3 falls back to 1.
    for (const auto& [poster, sheets] : {std::pair{0, "1"}, std::pair{1, "2"}, std::pair{2, "4"}, std::pair{3, "1"}}) {
        AccountingHost job;
        job.smallPaper();
        job.settings().Poster = static_cast<std::int16_t>(poster);
        job.document(1);
        EXPECT_EQ(jobInfo(ji::kPoster), sheets) << poster;
    }
}

// Zero-fills the whole field first, so the text ends with a zero whatever the block held before.
void setText(char16_t* field, std::size_t capacity, std::u16string_view text) {
    std::fill(field, field + capacity, u'\0');
    std::copy(text.begin(), text.end(), field);
}

TEST(JobInfoTest, OverlaySectionsOnlyWhileOn) {
    AccountingHost job;
    job.smallPaper();
    // A letterhead section of an earlier job stays as it was.
    AccountingHost::write(ov::kLetterHeadSection, ov::kText, "earlier");
    job.settings().LetterHead.printing = 0;
    job.settings().WaterMark.printing = 0;
    // Printing is off for both overlays, so neither section is written or cleared.
    job.document(1);
    EXPECT_EQ(AccountingHost::read(ov::kLetterHeadSection, ov::kText), "earlier");
    // The letterhead printing key was never written, and the earlier text is not removed either.
    EXPECT_EQ(AccountingHost::read(ov::kLetterHeadSection, ov::kPrinting), "<missing>");
    EXPECT_EQ(AccountingHost::read(ov::kWaterMarkSection, ov::kPrinting), "<missing>");
    EXPECT_EQ(jobInfo(ji::kLetterHead), "0");
    EXPECT_EQ(jobInfo(ji::kWaterMark), "0");
}

TEST(JobInfoTest, LetterHeadAndWaterMarkMembersUnderTheirNames) {
    AccountingHost job;
    job.smallPaper();
    OverlaySettings& lh = job.settings().LetterHead;
    lh.printing = 1;
    lh.placement = 2;
    lh.firstonly = 1;
    // Chinese text checks the conversion between UTF-16, UTF-8 and code page 936.
    setText(lh.text, 121, u"机密 Confidential");
    setText(lh.fontname, 33, u"宋体");
    lh.fontsize = 36;
    // Colours are recorded in decimal, so 0x000000FF becomes "255" and 0x00808080 becomes
    // "8421504".
    lh.fontcolor = 0x000000FF;
    lh.underline = 1;
    lh.bold = 0;
    lh.italic = 1;
    lh.strikeout = 1;
    OverlaySettings& wm = job.settings().WaterMark;
    wm.printing = 1;
    wm.placement = 1;  // not over the page: recorded all the same
    wm.type = 1;
    wm.firstonly = 0;
    wm.intensity = 40;
    wm.xoffset = -5;
    wm.yoffset = 7;
    wm.unit = 1;
    setText(wm.text, 121, u"草稿");
    setText(wm.fontname, 33, u"Arial");
    wm.fontsize = 72;
    wm.fontcolor = 0x00808080;
    wm.angle = 45;
    wm.underline = 0;
    wm.bold = 1;
    wm.italic = 0;
    wm.outline = 1;
    wm.strikeout = 0;
    setText(wm.file, 261, u"C:\\marks\\logo.bmp");
    wm.format = 2;
    wm.imagesize = 150;
    job.document(1);

    const std::map<std::string_view, std::string> letterHead{
        {ov::kPrinting, "1"},   {ov::kPlacement, "2"},      {ov::kFirstOnly, "1"},
        {ov::kText, "机密 Confidential"}, {ov::kFontName, "宋体"}, {ov::kFontSize, "36"},
        {ov::kFontColor, "255"}, {ov::kUnderline, "1"},      {ov::kBold, "0"},
        {ov::kItalic, "1"},      {ov::kStrikeout, "1"},
    };
    for (const auto& [key, value] : letterHead) {
        EXPECT_EQ(AccountingHost::read(ov::kLetterHeadSection, key), value) << key;
    }
    // These watermark-only keys are not written to the letterhead section.
    for (std::string_view absent : {ov::kType, ov::kIntensity, ov::kAngle, ov::kOutline, ov::kFile}) {
        EXPECT_EQ(AccountingHost::read(ov::kLetterHeadSection, absent), "<missing>") << absent;
    }
    const std::map<std::string_view, std::string> waterMark{
        {ov::kPrinting, "1"},  {ov::kPlacement, "1"},   {ov::kType, "1"},        {ov::kFirstOnly, "0"},
        {ov::kIntensity, "40"}, {ov::kXOffset, "-5"},   {ov::kYOffset, "7"},     {ov::kUnit, "1"},
        {ov::kText, "草稿"},    {ov::kFontName, "Arial"}, {ov::kFontSize, "72"}, {ov::kFontColor, "8421504"},
        {ov::kAngle, "45"},     {ov::kUnderline, "0"},  {ov::kBold, "1"},        {ov::kItalic, "0"},
        {ov::kOutline, "1"},    {ov::kStrikeout, "0"},  {ov::kFile, "C:\\marks\\logo.bmp"},
        {ov::kFormat, "2"},     {ov::kImageSize, "150"},
    };
    for (const auto& [key, value] : waterMark) {
        EXPECT_EQ(AccountingHost::read(ov::kWaterMarkSection, key), value) << key;
    }
    EXPECT_EQ(jobInfo(ji::kLetterHead), "1");
    EXPECT_EQ(jobInfo(ji::kWaterMark), "1");
    // On disk the texts are code page 936.
    const std::string raw = job.rawSharedState();
    EXPECT_NE(raw.find("text=" + platform::utf8ToCp936("机密 Confidential") + "\r\n"), std::string::npos);
    EXPECT_NE(raw.find("text=" + platform::utf8ToCp936("草稿") + "\r\n"), std::string::npos);
}

TEST(JobInfoTest, OverlayTextsEndAtTheirFixedCount) {
    AccountingHost job;
    job.smallPaper();
    OverlaySettings& wm = job.settings().WaterMark;
    wm.printing = 1;
    // No terminating zero inside the counted characters: the value is cut at the count.
    std::fill(std::begin(wm.text), std::end(wm.text), u'字');
    std::fill(std::begin(wm.fontname), std::end(wm.fontname), u'f');
    std::fill(std::begin(wm.file), std::end(wm.file), u'p');
    job.document(1);
    // The values are cut one short of each field's size, which is 121, 33 and 261, giving 120, 32
    // and 260 characters.
    std::u16string text(120, u'字');
    EXPECT_EQ(AccountingHost::read(ov::kWaterMarkSection, ov::kText), platform::utf16ToUtf8(text));
    EXPECT_EQ(AccountingHost::read(ov::kWaterMarkSection, ov::kFontName), std::string(32, 'f'));
    // The 260-character path fits within the 1024-character read limit.
    EXPECT_EQ(platform::profile::readText(state::sharedStatePath(usbProfile()), ov::kWaterMarkSection, ov::kFile, "",
                                          1024),
              std::string(260, 'p'));
}

}  // namespace
}  // namespace kvx::render
