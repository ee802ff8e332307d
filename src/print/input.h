// Reading the documents of a job: what kind of file each input is, and its pages as row
// streams for the Unidrv host (rasters read from the file, PDF and PostScript rendered by
// Ghostscript into a pipe), cut to the printable area of the job's page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/unidrv/page_source.h"

namespace kvx::print {

enum class InputKind { Pdf, PostScript, Pbm, Ppm };

struct InputInfo {
    std::filesystem::path path;
    InputKind kind = InputKind::Pdf;
    std::uint32_t width = 0;   // rasters: the first page's size
    std::uint32_t height = 0;
};

// Checks an input before anything is printed: present, readable, not empty, of a kind we
// print, and for a raster a readable header. nullopt with "FILE: reason" in `error`.
std::optional<InputInfo> checkInput(const std::filesystem::path& path, std::string* error);

// The page the host renders: the paper at the job's resolution and the printable area in it.
struct PageFrame {
    platform::LONG paperWidth = 0;   // pixels
    platform::LONG paperHeight = 0;
    platform::LONG offsetX = 0;      // printable area within the paper
    platform::LONG offsetY = 0;
    platform::LONG width = 0;        // printable area
    platform::LONG height = 0;
    int dpi = 600;
    platform::ULONG format = 0;      // BMF_1BPP or BMF_24BPP
};

// A raster page size the frame accepts: the whole paper (within two pixels, as renderers
// round) or exactly the printable area. The offset of the printable area in it, or nullopt.
std::optional<std::pair<platform::LONG, platform::LONG>> cropFor(const PageFrame& frame, std::uint32_t width,
                                                                 std::uint32_t height);

// The pages of one input, one after the other.
class PageReader {
public:
    virtual ~PageReader() = default;
    // The next page, or nullptr at the end of the input or on an error (then `error` is set
    // to "FILE: reason").
    virtual platform::unidrv::PageSource* nextPage(std::string* error) = 0;
    // Whether the last page was read without a fault (rows asked for out of order, a short
    // file, the renderer failing).
    virtual bool pageOk(std::string* error) = 0;
};

std::unique_ptr<PageReader> openPages(const InputInfo& input, const PageFrame& frame, std::string* error);

}  // namespace kvx::print
