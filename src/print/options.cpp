/*
 * Turns the command line's paper names, contrast text and band heights into values the plug-in
 * takes, and writes a PrintOptions into the device mode's public members and the plug-in's private
 * OEMDEV block. The private block is copied out, changed and copied back whole, so members
 * applyOptions does not set keep what was already in the block.
 */
#include "print/options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "common/oemdev_layout.h"
#include "common/paper_table.h"
#include "platform/base/codepage.h"

namespace kvx::print {

namespace {

struct NamedPaper {
    std::string_view name;
    int form;
};
// Paper names matched without regard to case; the numbers are device-mode paper numbers, and a
// paper not named here may still be given by its number.
constexpr std::array<NamedPaper, 12> kPapers = {{
    {"A4", 9}, {"A3", 8}, {"A5", 11}, {"A6", 70}, {"B4", 12}, {"B5", 13}, {"B6", 377},
    {"Letter", 1}, {"Legal", 5}, {"Executive", 7}, {"16K", 374}, {"32K", 375},
}};

// Case-insensitive equality byte by byte; texts of different lengths never match.
bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// A table name wins over a number; otherwise the text must be all digits and a form the paper
// table knows, so "9" and "a4" both give 9 while "9x" and "" give nothing.
std::optional<int> paperFormByName(std::string_view name) {
    for (const auto& paper : kPapers) {
        if (sameLetters(paper.name, name)) return paper.form;
    }
    int form = 0;
    for (char c : name) {
        // Stops before form can grow past what one more digit leaves inside an int; any non-digit
        // rejects the whole text.
        if (c < '0' || c > '9' || form > 10000) return std::nullopt;
        form = form * 10 + (c - '0');
    }
    if (name.empty() || !paperIndexByFormCode(form)) return std::nullopt;
    return form;
}

std::optional<std::string> contrastText(std::string_view text) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // "D" or "D.D" with D.D at most 3.0: the plug-in's own list of values.
    if (text.size() == 1 && digit(text[0]) && text[0] <= '3') {
        // A single digit 0 to 3 is taken as is, so "2" stays "2"; "4" falls through and is
        // refused.
        return text[0] == '0' ? std::string("0.0") : std::string(text);  // it knows "0.0", not "0"
    }
    // With a leading 3 only 3.0 passes, so "2.9" and "3.0" are taken and "3.1" is not.
    if (text.size() == 3 && digit(text[0]) && text[1] == '.' && digit(text[2]) &&
        (text[0] < '3' || (text[0] == '3' && text[2] == '0'))) {
        return std::string(text);
    }
    return std::nullopt;
}

// Worked: 512 lines asked on a 4960 x 7016 page stays 512; on a strip 300 wide it becomes 299; on
// a page 1 wide it becomes 1, the floor.
long bandLinesFor(long requested, long width, long height) {
    long lines = std::min(requested, height);
    if (lines >= width) lines = std::max(1L, width - 1);
    return std::max(1L, lines);
}

bool applyOptions(const PrintOptions& options, platform::DEVMODEW& dm, std::span<std::byte> privateBlock,
                  std::string* error) {
    // The block must hold a whole OEMDEV, or nothing is written, public members included.
    if (privateBlock.size() < sizeof(OEMDEV)) {
        *error = "the plug-in's private settings block is too small";
        return false;
    }
    OEMDEV settings;
    std::memcpy(&settings, privateBlock.data(), sizeof settings);

    // An unknown paper fails before either mode is touched; its table row gives the width and
    // length written below.
    const auto paperIndex = paperIndexByFormCode(options.paperForm);
    if (!paperIndex) {
        *error = "paper " + std::to_string(options.paperForm) + " is not one the printer knows";
        return false;
    }
    const PaperRow paper = paperRow(*paperIndex);
    const auto dpi = static_cast<platform::SHORT>(options.dpi);

    // Public members, as the settings UI's common items set them.
    dm.dmFields |= platform::DM_ORIENTATION | platform::DM_PAPERSIZE | platform::DM_PAPERWIDTH |
                   platform::DM_PAPERLENGTH | platform::DM_COPIES | platform::DM_PRINTQUALITY | platform::DM_COLOR |
                   platform::DM_DUPLEX | platform::DM_YRESOLUTION | platform::DM_COLLATE;
    dm.dmOrientation = options.landscape ? platform::DMORIENT_LANDSCAPE : platform::DMORIENT_PORTRAIT;
    dm.dmPaperSize = static_cast<platform::SHORT>(options.paperForm);
    dm.dmPaperWidth = static_cast<platform::SHORT>(paper.width);
    dm.dmPaperLength = static_cast<platform::SHORT>(paper.length);
    dm.dmCopies = static_cast<platform::SHORT>(options.copies);
    dm.dmCollate = options.collate ? 1 : 0;
    dm.dmPrintQuality = dpi;
    dm.dmYResolution = dpi;
    dm.dmColor = options.color ? platform::DMCOLOR_COLOR : platform::DMCOLOR_MONOCHROME;
    // Maps the job's duplex 0, 1 and 2 to the device mode's values 1, 2 and 3.
    dm.dmDuplex = static_cast<platform::SHORT>(options.duplex == 0 ? 1 : options.duplex == 1 ? 2 : 3);

    // The private block mirrors the public choices and carries the plug-in's own features.
    settings.Orientation = dm.dmOrientation;
    settings.PrintQuality = dpi;
    settings.xResolution = options.dpi == 1200 ? 1 : 0;  // a flag: the 1200 x 1200 dpi quality
    settings.YResolution = dpi;
    settings.PaperSize = dm.dmPaperSize;
    settings.Copies = dm.dmCopies;
    settings.Collate = dm.dmCollate;
    settings.ColorMode = static_cast<std::int16_t>(options.colorRule);
    settings.DSided = options.duplex != 0 ? 1 : 0;
    settings.ds_edge = options.duplex == 2 ? 1 : 0;  // long-edge binding turns the back sides
    settings.TonerSave = options.tonerSave ? 1 : 0;
    settings.Rotate180 = options.rotate180 ? 1 : 0;
    settings.ChangeStyle = options.scanned ? 1 : 0;
    // An unset brightness keeps whatever the block already holds.
    if (options.brightness) settings.Brightness = static_cast<std::int16_t>(*options.brightness);
    if (options.contrast) {
        const auto known = contrastText(*options.contrast);
        if (!known) {
            *error = "the contrast value \"" + *options.contrast + "\" is not one of " + std::string(kContrastRange);
            return false;
        }
        const std::u16string text = platform::utf8ToUtf16(*known);
        // The text must leave room for a terminating zero, hence >=; the array is zeroed before
        // the copy so that the zero is there.
        if (text.size() >= std::size(settings.ContrastValue)) {
            *error = "the contrast value \"" + *options.contrast + "\" is too long";
            return false;
        }
        std::fill(std::begin(settings.ContrastValue), std::end(settings.ContrastValue), u'\0');
        std::copy(text.begin(), text.end(), settings.ContrastValue);
        settings.ContrastOn = 1;
    }
    if (options.zoomPercent || options.zoomPaperForm || options.zoomTo) {
        settings.ZoomOptions = 1;
        if (options.zoomPercent) settings.ZoomRatio = static_cast<std::int16_t>(*options.zoomPercent);
        // The zoom paper defaults to the job's paper when only a ratio or zoomTo is given; with no
        // zoom option none of these zoom members is written.
        settings.ZoomPaperSize = static_cast<std::int16_t>(options.zoomPaperForm.value_or(options.paperForm));
        settings.ZoomTo = options.zoomTo ? 1 : 0;
    }
    settings.ZoomLocation = options.center ? 1 : 0;
    // Sheets per page 4 and 2 are stored as 2 and 1; any other value stores 0.
    settings.Poster = static_cast<std::int16_t>(options.poster == 4 ? 2 : options.poster == 2 ? 1 : 0);
    settings.WaterMark.printing = options.watermark ? 1 : 0;

    // Written back only after every check passed, so a failed call leaves the private block as it
    // was, though the public members above may already be set.
    std::memcpy(privateBlock.data(), &settings, sizeof settings);
    return true;
}

}  // namespace kvx::print
