// Reads a printer page stream back: the text items and counted binary blocks of the
// render plug-in's page objects (both builds), each plane's JBIG data reassembled and
// decoded with JBIG-KIT into a bitmap.
//
// The input is outside data (a spool file, a captured printer stream): every malformed
// form gives an error that names the byte offset where reading stopped, and the reader
// never reads past the end of the input. PageStreamReader takes the stream as it comes and
// hands out one page at a time, so a long stream is read in the memory of one page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kvx::pagestream {

// The 20-byte header of a JBIG bi-level image entity.
struct JbigHeader {
    std::uint8_t dl = 0;
    std::uint8_t d = 0;
    std::uint8_t planes = 0;
    std::uint32_t xd = 0;
    std::uint32_t yd = 0;
    std::uint32_t l0 = 0;
    std::uint8_t mx = 0;
    std::uint8_t my = 0;
    std::uint8_t order = 0;
    std::uint8_t options = 0;
};

// A decoded plane: rows of `stride` = (width + 7) / 8 bytes, first pixel in the most
// significant bit, first row at the top, a bit 1 is toner.
struct Bitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;
    std::vector<std::uint8_t> bits;

    bool pixel(std::uint32_t x, std::uint32_t y) const {
        return (bits[std::size_t{y} * stride + x / 8] >> (7 - x % 8)) & 1;
    }
    std::size_t countSetPixels() const;
};

struct Block {
    std::size_t offset = 0;         // where the block's key starts in the stream
    std::size_t payloadOffset = 0;  // where its payload starts
    std::uint32_t count = 0;        // payload bytes
};

struct Plane {
    std::vector<Block> blocks;
    std::vector<std::uint8_t> jbig;  // the blocks' payloads in order
    JbigHeader header;
    // Every stripe of the image is an empty one (only the end-of-stripe marker): the
    // shape of the constant blank red planes of monochrome pages.
    bool onlyEmptyStripes = false;
    Bitmap image;                    // empty unless decoding was asked for
};

// One text item or block as it appeared, for checks on the exact bytes.
struct Item {
    std::size_t offset = 0;
    std::string text;  // the whole item; for a block, its header up to and including '='
};

struct Page {
    std::size_t offset = 0;          // where the page's first item starts
    bool networkPrefix = false;      // items carry "NET."
    std::int32_t originTop = 0;
    std::int32_t originLeft = 0;
    bool compressionItem = false;
    bool planeDescriptionItem = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<Plane> black;      // absent when the page has no black block
    std::optional<Plane> red;        // absent when the page has no red block
    bool evenPage = false;
    std::vector<Item> items;

    bool redCanned() const { return red && red->onlyEmptyStripes; }
};

struct ReadError {
    std::size_t offset = 0;
    std::string message;
    bool endedEarly = false;         // the bytes stopped inside an item or a page
    std::string describe() const;    // "byte offset N: message"
};

struct ReaderOptions {
    bool decode = true;              // decode every plane with JBIG-KIT
    // Items that are not part of a page object (commands from the printer description)
    // are skipped when they are plain text "key=value;"; otherwise they are an error.
    bool skipUnknownItems = false;
    std::uint32_t maxWidth = 20000;  // larger JBIG images are refused before decoding
    std::uint32_t maxHeight = 30000;
};

// Reads a stream that arrives in pieces. push() the bytes as they come, take the pages with
// next() until it has none, push more; close() when the stream is over. The reader holds
// the bytes of at most one unfinished item or block (up to 32 KB) besides what was pushed
// and not yet read, and the one page it is reading; a plane's JBIG data larger than any
// image of the allowed size could need is refused.
class PageStreamReader {
public:
    explicit PageStreamReader(const ReaderOptions& options = {});
    ~PageStreamReader();
    PageStreamReader(const PageStreamReader&) = delete;
    PageStreamReader& operator=(const PageStreamReader&) = delete;

    void push(std::span<const std::uint8_t> bytes);
    // No more bytes will come: an unfinished page or item is now an error.
    void close();
    // Reads on until a page is complete. std::nullopt when more bytes are needed, when the
    // stream is over, or after an error (error()). A page that ended before an error is
    // still handed out.
    std::optional<Page> next();

    // Items passed over since the last call (skipUnknownItems), in stream order.
    std::vector<Item> takeSkipped();
    // A page has ended and waits for what follows it (an even-page item may still come).
    bool pageWaiting() const;
    const std::optional<ReadError>& error() const;
    // Pushed bytes not read yet.
    std::size_t buffered() const;
    // Bytes pushed so far.
    std::size_t received() const;

private:
    class Parser;
    std::unique_ptr<Parser> parser_;
};

struct ReadResult {
    std::vector<Page> pages;
    std::vector<Item> skipped;       // unknown items passed over (skipUnknownItems)
    std::optional<ReadError> error;  // set when reading stopped early
    bool ok() const { return !error; }
};

ReadResult readPageStream(std::span<const std::uint8_t> stream, const ReaderOptions& options = {});

// Parses and checks a JBIG image header; nullopt when fewer than 20 bytes are given.
std::optional<JbigHeader> parseJbigHeader(std::span<const std::uint8_t> bytes);

// Decodes one complete JBIG image (one plane). On failure returns nullopt and, when
// `failedAt` is given, the position in `jbig` where decoding stopped.
struct DecodeFailure {
    std::size_t position = 0;
    std::string message;
};
// The checks made before decoding: one plane, a size within the limits. The failure names
// the header byte at fault.
std::optional<DecodeFailure> checkJbigHeader(const JbigHeader& header, std::uint32_t maxWidth,
                                             std::uint32_t maxHeight);
std::optional<Bitmap> decodeJbig(std::span<const std::uint8_t> jbig, std::uint32_t maxWidth,
                                 std::uint32_t maxHeight, DecodeFailure* failure = nullptr);

}  // namespace kvx::pagestream
