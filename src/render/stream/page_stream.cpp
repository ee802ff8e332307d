/*
 * Writes a page as text items of the form key=value;, usually preceded by the profile's command
 * prefix, and passes each item through the spool sink. Items are built in one reused scratch
 * string. Send_JBIG_File fixes the order: origin, compression, size, plane description, black JBIG
 * blocks, end of plane, the canned red plane, end of page, and finally page counting.
 */
#include "render/stream/page_stream.h"

#include <algorithm>
#include <string>

namespace kvx::render {

PageStreamWriter::PageStreamWriter(const BuildProfile& profile, SpoolSink sink)
    : profile_(profile), sink_(std::move(sink)) {}

void PageStreamWriter::write(std::string_view bytes) {
    // With no sink set, bytes are dropped. The length is narrowed to 32 bits.
    if (sink_) sink_(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// For example, key Origin.Top with sign "+" and value 50 gives prefix + "Origin.Top=+50;". A
// negative value gets its "-" from to_string, so its sign argument is empty.
void PageStreamWriter::text(std::string_view key, std::string_view sign, long value) {
    scratch_.assign(profile_.commandPrefix);
    scratch_.append(key);
    scratch_.push_back('=');
    scratch_.append(sign);
    scratch_.append(std::to_string(value));
    scratch_.push_back(';');
    write(scratch_);
}

void PageStreamWriter::literal(std::string_view item, bool prefixed) {
    // Unprefixed items, or an empty prefix, are written straight from `item` without copying.
    if (!prefixed || profile_.commandPrefix.empty()) {
        write(item);
        return;
    }
    scratch_.assign(profile_.commandPrefix);
    scratch_.append(item);
    write(scratch_);
}

void PageStreamWriter::offsets(std::int16_t topMargin, std::int16_t leftMargin) {
    for (auto [key, margin] : {std::pair{"Origin.Top", topMargin}, std::pair{"Origin.Left", leftMargin}}) {
        // Widening to long before multiplying by ten keeps the int16 range; for example, -3 is
        // written as "=-30".
        long value = long{margin} * 10;
        text(key, value >= 0 ? "+" : "", value);
    }
}

void PageStreamWriter::compression() { literal("RasterObject.Compression=JBIG;", false); }

void PageStreamWriter::size(std::uint32_t width, std::uint32_t height) {
    text("RasterObject.Width", "", long{width});
    text("RasterObject.Height", "", long{height});
}

// The second key inside this item never carries the network prefix either.
void PageStreamWriter::planeDescription() {
    literal("RasterObject.Planes=000000,1P0000;RasterObject.BitsPerPixel=1;", false);
}

// Splits `data` into items of at most kMaxBlockPayload raw bytes, each tagged with its byte count
// after '#'. An empty span writes nothing.
void PageStreamWriter::blocks(std::string_view key, std::span<const std::uint8_t> data) {
    for (std::size_t offset = 0; offset < data.size();) {
        std::size_t n = std::min<std::size_t>(kMaxBlockPayload, data.size() - offset);
        scratch_.assign(profile_.commandPrefix);
        scratch_.append(key);
        scratch_.push_back('#');
        scratch_.append(std::to_string(n));
        scratch_.push_back('=');
        scratch_.append(reinterpret_cast<const char*>(data.data() + offset), n);
        scratch_.push_back(';');
        write(scratch_);
        offset += n;
    }
}

void PageStreamWriter::blackData(std::span<const std::uint8_t> jbig) { blocks("RasterObject.Data", jbig); }
void PageStreamWriter::endOfPlane() { literal("Event=EndofPlane;", true); }
void PageStreamWriter::redData(std::span<const std::uint8_t> jbig) { blocks("RasterObject.RedData", jbig); }
void PageStreamWriter::endOfPage() { literal("Event=EndOfPage;", true); }
void PageStreamWriter::evenPage() { literal("Event=EvenPage;", true); }

void finishPageObject(PageStreamWriter& writer, std::uint16_t& pageNumber, bool twoSided) {
    // The count is incremented before the parity test, so the second, fourth and later pages get
    // EvenPage after their EndOfPage. The 16-bit counter wraps.
    ++pageNumber;
    if (twoSided && pageNumber % 2 == 0) writer.evenPage();
}

void Send_JBIG_File(PageStreamWriter& writer, const PageOrigin& origin, std::uint32_t width,
                    std::uint32_t height, std::span<const std::uint8_t> blackJbig,
                    std::uint16_t& pageNumber) {
    writer.offsets(origin.topMargin, origin.leftMargin);
    writer.compression();
    writer.size(width, height);
    writer.planeDescription();
    writer.blackData(blackJbig);
    writer.endOfPlane();
    // A width with no canned plane yields an empty span. No red data item is then written, but
    // EndOfPage still follows.
    writer.redData(cannedRedPlaneForOutputWidth(width));
    writer.endOfPage();
    finishPageObject(writer, pageNumber, origin.twoSided);
}

}  // namespace kvx::render
