/*
 * Turns the numbers of the [JobInfo] section into the texts the monitor window shows. Each lookup
 * table maps an index to a name, and readJobInfo reads every key through the profile reader, with
 * its own default, then fills one JobInfoView from them.
 */
#include "monitor/app/job_info_view.h"

#include <array>
#include <cstdio>

#include "common/shared_state.h"
#include "platform/profile/profile.h"

namespace kvx::monitor {

namespace {

// Indexed by the paper number of the job; the 22 entries cover indexes 0 to 21.
constexpr std::array<std::string_view, 22> kPaperNames{
    "A4",  "A3", "A5", "B4", "B5",  "LETTER", "Half LETTER", "LEGAL", "GLT", "GLG", "B",
    "EXE", "F4", "16K", "A6", "B6", "32K",
    // The envelopes of the paper table, by their usual names.
    "Envelope Monarch", "Envelope #10", "Envelope DL", "Envelope C5", "Envelope C6"};
constexpr std::string_view kCustomPaper = "自定义纸张尺寸";
constexpr std::array<std::string_view, 5> kSources{"自动", "纸盒1", "纸盒2", "纸盒3", "手动进纸"};
constexpr std::array<std::string_view, 5> kTypes{"Plain", "Thick", "Envelopes", "Recycled", "Cover"};

}  // namespace

// Any index outside 0 to 21, negative ones included, gets the custom-paper name, never an empty
// text.
std::string_view paperSizeName(int paperIndex) {
    if (paperIndex >= 0 && paperIndex < static_cast<int>(kPaperNames.size())) return kPaperNames[paperIndex];
    return kCustomPaper;
}

// An out-of-range source gives an empty view, which readJobInfo copies into an empty string.
std::string_view paperSourceName(int source) {
    return source >= 0 && source < static_cast<int>(kSources.size()) ? kSources[source] : std::string_view{};
}

std::string_view paperTypeName(int type) {
    return type >= 0 && type < static_cast<int>(kTypes.size()) ? kTypes[type] : std::string_view{};
}

JobInfoView readJobInfo(std::string_view file) {
    namespace ji = state::jobinfo;
    auto number = [&](std::string_view key, int fallback) {
        return platform::profile::readInt(file, ji::kSection, key, fallback);
    };
    JobInfoView view;
    // Quality: 600 dpi across unless the job asked for 1200 x 1200.
    long long across = static_cast<long long>(number(ji::kXResolution, ji::kXResolutionDefault)) * 600 + 600;
    char quality[64];
    // The Y resolution is printed as stored, unlike X; snprintf truncates to the 64-byte buffer if
    // the text is longer.
    std::snprintf(quality, sizeof quality, "%lldx%d dpi", across, number(ji::kYResolution, ji::kYResolutionDefault));
    view.quality = quality;
    view.copies = number(ji::kCopies, ji::kCopiesDefault);
    view.collated = number(ji::kCollate, 0) != 0;
    // A nonzero zoom option makes the zoomed paper size replace the job's own paper size; both
    // reads fall back to the same default.
    int paper = number(ji::kZoomOptions, ji::kZoomOptionsDefault) != 0 ? number(ji::kZoomPaperSize, ji::kPaperSizeDefault)
                                                                      : number(ji::kPaperSize, ji::kPaperSizeDefault);
    view.paperSize = std::string(paperSizeName(paper));
    view.paperSource = std::string(paperSourceName(number(ji::kPaperSource, ji::kPaperSourceDefault)));
    view.paperType = std::string(paperTypeName(number(ji::kPaperType, ji::kPaperTypeDefault)));
    return view;
}

}  // namespace kvx::monitor
