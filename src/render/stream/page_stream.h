// The page objects the render plug-in writes to the spooler: text items "key=value;" and
// counted binary blocks carrying the JBIG-coded planes. Each item goes out in one spool
// write of exactly its length; the network build puts "NET." before every key except the
// compression item and the plane description.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "common/build_profile.h"

namespace kvx::render {

// Writes `size` bytes to the spooler and returns how many were taken, as Unidrv's
// DrvWriteSpoolBuf does. The page writers ignore short writes: the spooler path reports
// a stopped printer on its own.
using SpoolSink = std::function<std::uint32_t(const void* data, std::uint32_t size)>;

inline constexpr std::uint32_t kMaxBlockPayload = 32768;

class PageStreamWriter {
public:
    PageStreamWriter(const BuildProfile& profile, SpoolSink sink);

    // Margins are the private settings' 16-bit fields in millimetres; sent in tenths.
    void offsets(std::int16_t topMargin, std::int16_t leftMargin);
    void compression();
    void size(std::uint32_t width, std::uint32_t height);
    void planeDescription();
    void blackData(std::span<const std::uint8_t> jbig);
    void endOfPlane();
    void redData(std::span<const std::uint8_t> jbig);
    void endOfPage();
    void evenPage();

    const BuildProfile& profile() const { return profile_; }

private:
    void write(std::string_view bytes);
    void text(std::string_view key, std::string_view sign, long value);
    void literal(std::string_view item, bool prefixed);
    void blocks(std::string_view key, std::span<const std::uint8_t> data);

    const BuildProfile& profile_;
    SpoolSink sink_;
    std::string scratch_;
};

// The constant all-blank red plane sent with a monochrome page, chosen by the page width:
// for a page rendered without banding the width must be one of the eight paper widths;
// for a banded page either dimension of the paper selects it (first match in paper
// order). Empty when no paper matches.
std::span<const std::uint8_t> cannedRedPlaneForOutputWidth(std::uint32_t width);
std::span<const std::uint8_t> cannedRedPlaneForBandedWidth(std::uint32_t width);

// Page end step: counts the page; in a two-sided job an even count adds the even-page item.
void finishPageObject(PageStreamWriter& writer, std::uint16_t& pageNumber, bool twoSided);

// Where a page sits on the sheet and whether the job prints on both sides.
struct PageOrigin {
    std::int16_t topMargin = 0;
    std::int16_t leftMargin = 0;
    bool twoSided = false;
};

// `Send_JBIG_File`: the page object of a page rendered without banding. `width` is the
// output width in pixels (stride x 8); `blackJbig` the coded page.
void Send_JBIG_File(PageStreamWriter& writer, const PageOrigin& origin, std::uint32_t width,
                    std::uint32_t height, std::span<const std::uint8_t> blackJbig,
                    std::uint16_t& pageNumber);

}  // namespace kvx::render
