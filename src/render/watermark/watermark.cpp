/*
 * Picks the watermark bitmap for a paper form code, decides whether a page takes the watermark,
 * and merges the file's pixel bytes into a page buffer. The two predicates and the merge share no
 * state. The merge gets a Windows path, the page bytes and a rule for the page's bit sense. It
 * skips the fixed bitmap header, reads no more bytes than the page holds, and reports whether the
 * file opened and how many bytes it merged.
 */
#include "render/watermark/watermark.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "common/shared_state.h"
#include "platform/fs/paths.h"
#include "render/render_trace.h"

namespace kvx::render {

std::string_view watermarkFileName(int paperFormCode) {
    switch (paperFormCode) {
        case 11: return "WaterMarkA5.bmp";
        case 13: return "WaterMarkB5.bmp";
        case 1: return "WaterMarkLETTER.bmp";
        case 374: return "WaterMark16K.bmp";
        case 70: return "WaterMarkA6.bmp";
        case 377: return "WaterMarkB6.bmp";
        case 375: return "WaterMark32K.bmp";
        default: return "WaterMarkA4.bmp";  // A4 (9) and every other paper
    }
}

std::string watermarkPath(int paperFormCode) {
    // The folder comes from the shared state, so two processes that resolve the same program
    // folder read the same file for a given code.
    return platform::joinWindowsPath(state::programFolder(), watermarkFileName(paperFormCode));
}

bool pageTakesWatermark(const OverlaySettings& watermark, std::uint16_t pagesFinished) {
    // With firstonly 1, only the page with pagesFinished 0 qualifies: firstonly 1 and
    // pagesFinished 3 gives false. Any other firstonly value lets every page through.
    return watermark.printing != 0 && (pagesFinished == 0 || watermark.firstonly != 1) && watermark.placement == 0;
}

bool bandedPageTakesWatermark(const OverlaySettings& watermark, int printQuality, std::uint16_t pagesFinished) {
    return printQuality == 600 && pageTakesWatermark(watermark, pagesFinished);
}

MergeOutcome mergeWatermarkFile(std::string_view windowsPath, std::span<std::uint8_t> pageBytes, MergeRule rule) {
    MergeOutcome outcome;
    // Opened for reading only: a missing file is never created.
    std::ifstream file(platform::hostPath(windowsPath), std::ios::binary);
    // The page goes on without the watermark, and opened stays false.
    if (!file) {
        kTrace.verbose("(ImageManage) CreatFile Error \r\n");
        return outcome;
    }
    outcome.opened = true;
    file.seekg(static_cast<std::streamoff>(kWatermarkPixelOffset));
    // A failed seek or an empty page still reports opened true, with 0 bytes merged.
    if (!file || pageBytes.empty()) return outcome;

    std::vector<std::uint8_t> marks(pageBytes.size());
    file.read(reinterpret_cast<char*>(marks.data()), static_cast<std::streamsize>(marks.size()));
    // gcount is clamped at 0 so that it converts to an unsigned count; got never exceeds the page
    // size because the read asked for exactly that many bytes.
    const auto got = static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0));
    for (std::size_t i = 0; i < got; ++i) {
        if (rule == MergeRule::AndNot) {
            pageBytes[i] = static_cast<std::uint8_t>(pageBytes[i] & ~marks[i]);
        } else if (marks[i] != 0) {
            pageBytes[i] = static_cast<std::uint8_t>(pageBytes[i] | marks[i]);
        }
    }
    // Only a short file is traced; the page bytes beyond got keep their raster values.
    if (got < pageBytes.size()) {
        kTrace.error("(Watermark) %s holds %zu of %zu page bytes; only those are merged\r\n",
                     std::string(windowsPath).c_str(), got, pageBytes.size());
    }
    outcome.bytesMerged = got;
    return outcome;
}

}  // namespace kvx::render
