/*
 * Reads a printer page stream piece by piece and rebuilds its pages. Pushed bytes wait in
 * pending_, and feedSlice moves them into window_ up to 64 KB at a time; readToken and readBlock
 * cut one text item or counted block at pos_. handle passes each item to an on* handler by its
 * key. The handler checks that the NET. prefix matches the rest of the stream and that the item
 * comes in the right Stage order, records the item's bytes, fills page_, and appends block
 * payloads to the plane's JBIG data. A page that reaches EndOfPage is decoded and held until the
 * next Origin.Top or the end of the stream releases it. The first error stops parsing for good.
 */
#include "pagestream/page_stream_reader.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

#include "pagestream/jbig_internal.h"

namespace kvx::pagestream {
namespace {

// Prefix of the network build. checkPrefix requires every prefixable item to match the first one.
constexpr std::string_view kNetPrefix = "NET.";
// Must follow the plane description directly. It is compared byte for byte and never parsed as an
// item of its own.
constexpr std::string_view kBitsPerPixel = "RasterObject.BitsPerPixel=1;";
// Largest allowed block count. In a plane, every block but the last must also be exactly this size
// (see onBlock).
constexpr std::uint32_t kMaxBlockPayload = 32768;
// Cap on a text item's length, counted from the item's first byte, so a NET. prefix counts too.
constexpr std::size_t kMaxTextItem = 256;
// How far notAnItem scans for the ';' that ends an opaque command it passes over.
constexpr std::size_t kMaxSkippedItem = 4096;
// Pushed bytes are fed to the parser in slices of this size, so that what it holds besides
// the unread input stays small.
constexpr std::size_t kPushSlice = 64 * 1024;

// Where the page object stands after its latest item.
enum class Stage {
    // The state before the first page. betweenPages() treats it like AfterEndOfPage, so commands
    // may be skipped here.
    BetweenPages,
    AfterTop,
    AfterLeft,
    AfterCompression,
    AfterWidth,
    AfterHeight,
    // Optional: black blocks may also follow AfterHeight directly.
    AfterPlaneDescription,
    BlackBlocks,
    RedBlocks,      // after the end of the black plane
    // The page is complete in page_ but not handed out yet, because an EvenPage item may still be
    // added to it.
    AfterEndOfPage,
};

// Every position below is a byte offset in the whole stream.
struct Token {
    // pos_ at the time of reading, which is the first byte of the prefix if there is one.
    std::size_t offset = 0;
    bool prefixed = false;
    // Empty for an opaque command passed over by notAnItem; handle routes such tokens to skipped_.
    std::string key;
    bool block = false;
    std::string value;                 // text items
    std::uint32_t count = 0;           // blocks
    std::size_t payloadOffset = 0;     // blocks
    std::size_t end = 0;               // first byte after the item
};

// What reading an item gave: the item, a wait for more bytes, or an error (already noted).
enum class Got { Item, More, Failed };

// Printable ASCII with no space and no ';'. The '=' and '#' bytes pass here, but readToken stops
// the key at them.
bool isItemChar(std::uint8_t c) { return c > 0x20 && c < 0x7F && c != ';'; }

// The most JBIG bytes an image of this header can take: the arithmetic coder may double
// bytes by stuffing, resolution layers add a third, and every stripe has its marker.
std::uint64_t planeDataBound(const JbigHeader& h) {
    // Example: xd=100, yd=10 gives raw = 107/8 = 13 bytes per row, times 10 = 130, so the bound is
    // 390 + 80 + 65536 = 66006.
    const std::uint64_t raw = (std::uint64_t{h.xd} + 7) / 8 * h.yd;
    return 3 * raw + 8 * std::uint64_t{h.yd} + 65536;
}

}  // namespace

class PageStreamReader::Parser {
public:
    explicit Parser(const ReaderOptions& options) : options_(options) {}

    // Only queues the bytes; all parsing happens in next(). Bytes pushed after close() are neither
    // stored nor counted.
    void push(std::span<const std::uint8_t> bytes) {
        if (closed_) return;
        if (result_.error) {
            // Reading has stopped: what follows is counted and dropped.
            received_ += bytes.size();
            return;
        }
        // pending_ grows here until next() moves it into the window slice by slice.
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
        received_ += bytes.size();
    }

    void close() { closed_ = true; }

    // ready_ is checked first, so a page released by a new Origin.Top comes out before any further
    // parsing. Item and Failed both loop back; only a need for bytes leaves the loop.
    std::optional<Page> next() {
        for (;;) {
            if (ready_) {
                std::optional<Page> page = std::move(ready_);
                ready_.reset();
                return page;
            }
            // After an error, only a page already at AfterEndOfPage comes out, and only once,
            // because draining resets stage_.
            if (result_.error) return drainFinishedPage();
            Got got = stepOnce();
            if (got == Got::Item) continue;
            if (got == Got::Failed) continue;  // the error is handled at the top
            // More bytes are needed: take the next slice of what was pushed, if any.
            if (feedSlice()) continue;
            // Not closed yet, so the caller may push more bytes and call again.
            if (!closed_) return std::nullopt;
            return atStreamEnd();
        }
    }

    // Leaves skipped_ empty, so each item is handed out once.
    std::vector<Item> takeSkipped() { return std::exchange(skipped_, {}); }
    // True while the finished page sits in page_ waiting for a possible EvenPage item.
    bool pageWaiting() const { return stage_ == Stage::AfterEndOfPage; }
    const std::optional<ReadError>& error() const { return result_.error; }
    // Window bytes from pos_ on, plus pushed bytes that have not been moved into the window yet.
    std::size_t buffered() const { return (end_ - pos_) + (pending_.size() - pendingFrom_); }
    std::size_t received() const { return received_; }

private:
    // Moves up to one slice of pushed bytes behind the parser's window, dropping what the
    // parser has read already. false when nothing was pushed.
    bool feedSlice() {
        // Everything pushed has been fed: reset so the next push starts at index 0.
        if (pendingFrom_ >= pending_.size()) {
            pending_.clear();
            pendingFrom_ = 0;
            return false;
        }
        // Drops the window bytes already read. This runs only after the parser asked for more
        // bytes, so an unfinished item at pos_ stays in the window. base_ moves so that stream
        // offsets stay valid.
        window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(pos_ - base_));
        base_ = pos_;
        const std::size_t take = std::min(kPushSlice, pending_.size() - pendingFrom_);
        const auto from = pending_.begin() + static_cast<std::ptrdiff_t>(pendingFrom_);
        window_.insert(window_.end(), from, from + static_cast<std::ptrdiff_t>(take));
        pendingFrom_ += take;
        end_ += take;
        // Compacts pending_ only once more than one slice and more than half of it has been fed.
        // Example: with 307200 bytes pending, the erase happens after the third slice, when 196608
        // * 2 > 307200.
        if (pendingFrom_ > kPushSlice && pendingFrom_ * 2 > pending_.size()) {
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingFrom_));
            pendingFrom_ = 0;
        }
        return true;
    }

    // Moves the finished page out of page_; onOrigin resets page_ before it is used again.
    std::optional<Page> drainFinishedPage() {
        if (stage_ != Stage::AfterEndOfPage) return std::nullopt;
        stage_ = Stage::BetweenPages;
        return std::move(page_);
    }

    // At close, no EvenPage can follow any more, so a waiting page is released. A page that is
    // still open becomes an endedEarly error at the end of the data.
    std::optional<Page> atStreamEnd() {
        if (stage_ == Stage::AfterEndOfPage) return drainFinishedPage();
        if (stage_ != Stage::BetweenPages) {
            failAtEnd(end_, "stream ends inside the page that starts at byte offset " + std::to_string(page_.offset));
        }
        return std::nullopt;
    }

    // The first error wins and later calls are ignored. This is why handlers can simply return
    // after fail().
    void fail(std::size_t offset, std::string message) {
        if (!result_.error) result_.error = ReadError{offset, std::move(message)};
    }
    // Same as fail, but marks the error as the data stopping early (endedEarly).
    void failAtEnd(std::size_t offset, std::string message) {
        if (!result_.error) result_.error = ReadError{offset, std::move(message), true};
    }

    // `at` must lie in [base_, end_); every caller checks against end_ first.
    std::uint8_t byte(std::size_t at) const { return window_[at - base_]; }

    // A view into window_ that the next feedSlice makes invalid, so callers copy it into a
    // std::string before keeping it.
    std::string_view text(std::size_t from, std::size_t to) const {
        return {reinterpret_cast<const char*>(window_.data()) + (from - base_), to - from};
    }

    // No byte will come after the window any more: the stream is closed and every pushed
    // byte is behind the parser.
    bool atFinalEnd() const { return closed_ && pendingFrom_ >= pending_.size(); }

    // Reads the item at pos_ without judging its key.
    Got readToken(Token& t) {
        t.offset = pos_;
        std::size_t at = pos_;
        // The prefix is matched only when four bytes are present. After More the whole item is
        // read again from pos_, so a prefix split across slices is still found.
        if (end_ - at >= kNetPrefix.size() && text(at, at + kNetPrefix.size()) == kNetPrefix) {
            t.prefixed = true;
            at += kNetPrefix.size();
        }
        std::size_t keyStart = at;
        // The key ends at '=' for a text item or at '#' for a counted block.
        while (at < end_ && at - t.offset < kMaxTextItem && byte(at) != '=' && byte(at) != '#') {
            if (!isItemChar(byte(at))) return notAnItem(t, at);
            ++at;
        }
        // The window ended inside the key while under the length cap: wait, then read the item
        // again from its start.
        if (at >= end_ && at - t.offset < kMaxTextItem && !atFinalEnd()) return Got::More;
        // Too long, an empty key, or no more bytes will come: treated as malformed.
        if (at >= end_ || at - t.offset >= kMaxTextItem || at == keyStart) return notAnItem(t, at);
        t.key = std::string(text(keyStart, at));
        if (byte(at) == '#') return readBlock(t, at + 1);

        std::size_t valueStart = ++at;
        // Example: "Origin.Top=+100;" gives the key "Origin.Top", the value "+100", and end just
        // past the ';'.
        while (at < end_ && byte(at) != ';' && at - t.offset < kMaxTextItem) {
            if (!isItemChar(byte(at))) return notAnItem(t, at);
            ++at;
        }
        // No ';' in the window. This is an error only when no more bytes can come, and then it is
        // an endedEarly error.
        if (at >= end_) {
            if (!atFinalEnd()) return Got::More;
            failAtEnd(at, "item at byte offset " + std::to_string(t.offset) + " is truncated");
            return Got::Failed;
        }
        if (byte(at) != ';') return notAnItem(t, at);
        t.value = std::string(text(valueStart, at));
        t.end = at + 1;
        return Got::Item;
    }

    // Block form: key#count=payload; where count has 1 to 6 digits, no leading zero, and is at
    // most 32768, followed by exactly count payload bytes and ';'.
    Got readBlock(Token& t, std::size_t at) {
        t.block = true;
        std::size_t digitsStart = at;
        while (at < end_ && at - digitsStart <= 6 && byte(at) >= '0' && byte(at) <= '9') ++at;
        // The window ended inside the digits or before the '='.
        if (at >= end_) {
            if (!atFinalEnd()) return Got::More;
            failAtEnd(at, "block header at byte offset " + std::to_string(t.offset) + " is truncated");
            return Got::Failed;
        }
        std::string_view digits = text(digitsStart, at);
        std::uint32_t count = 0;
        auto [last, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
        // Example: "#32768=" passes, "#032768=" fails on the leading zero and "#40000=" on the
        // limit. Six digits cannot overflow the uint32.
        if (byte(at) != '=' || digits.empty() || digits.size() > 6 || ec != std::errc{} ||
            last != digits.data() + digits.size() || digits[0] == '0' || count > kMaxBlockPayload) {
            fail(digitsStart, "bad block count in the block at byte offset " + std::to_string(t.offset) +
                                  " (1 to 32768 expected)");
            return Got::Failed;
        }
        t.count = count;
        t.payloadOffset = at + 1;
        std::size_t available = end_ - t.payloadOffset;
        // The whole payload plus its closing ';' must be in the window. Example: a count of 100
        // needs 101 bytes after the '='.
        if (available < std::size_t{count} + 1) {
            if (!atFinalEnd()) return Got::More;
            failAtEnd(end_, "block at byte offset " + std::to_string(t.offset) + " announces " + std::to_string(count) +
                           " bytes but is truncated");
            return Got::Failed;
        }
        std::size_t close = t.payloadOffset + count;
        // The count bytes are there but no ';' follows them. This is a plain error, not a
        // truncation.
        if (byte(close) != ';') {
            fail(close, "block at byte offset " + std::to_string(t.offset) + " is not closed by ';' after its " +
                            std::to_string(count) + " bytes");
            return Got::Failed;
        }
        t.end = close + 1;
        return Got::Item;
    }

    // With skipping on and between pages, a malformed item becomes an opaque command up to its
    // first ';' within 4096 bytes. Otherwise it is an error, or a wait when the item may only be
    // cut off by the window end.
    Got notAnItem(Token& t, std::size_t at) {
        if (options_.skipUnknownItems && betweenPages()) {
            // Passed over as one opaque command up to its ';'.
            std::size_t i = t.offset;
            for (; i < end_ && i - t.offset < kMaxSkippedItem; ++i) {
                if (byte(i) == ';') {
                    // Clears the key so handle takes the opaque path. The offset stays at pos_,
                    // and end lies past the ';'.
                    t = Token{};
                    t.offset = pos_;
                    t.end = i + 1;
                    return Got::Item;
                }
            }
            // No ';' yet, still within the limit, and more bytes may come: try again later from
            // pos_.
            if (i >= end_ && i - t.offset < kMaxSkippedItem && !atFinalEnd()) return Got::More;
        } else if (at >= end_ && !atFinalEnd()) {
            return Got::More;
        }
        // Running out of data counts as ending early; any other fault names the offending byte.
        if (at >= end_) {
            failAtEnd(at, "malformed item at byte offset " + std::to_string(t.offset));
        } else {
            fail(at, "malformed item at byte offset " + std::to_string(t.offset));
        }
        return Got::Failed;
    }

    // AfterEndOfPage counts as between pages, so printer commands may follow a finished page.
    bool betweenPages() const { return stage_ == Stage::BetweenPages || stage_ == Stage::AfterEndOfPage; }

    Got stepOnce() {
        if (pos_ >= end_) return Got::More;
        Token token;
        Got got = readToken(token);
        if (got != Got::Item) return got;
        // The plane description is one write of two items: wait for the second one too.
        if (!token.block && token.key == "RasterObject.Planes" && end_ - token.end < kBitsPerPixel.size() &&
            !atFinalEnd()) {
            return Got::More;
        }
        // Taken before handle, because handle may set posOverride_ to move past the BitsPerPixel
        // item as well.
        std::size_t next = token.end;
        handle(token);
        // pos_ moves on even after a failed handle; the error stops all further reading anyway.
        pos_ = posOverride_.value_or(next);
        posOverride_.reset();
        return result_.error ? Got::Failed : Got::Item;
    }

    // Each prefixable item must agree with the build the stream started with.
    bool checkPrefix(const Token& t, bool prefixable) {
        if (!prefixable) {
            if (t.prefixed) {
                fail(t.offset, "unknown item \"NET." + t.key + "\" (this item never carries NET.)");
                return false;
            }
            return true;
        }
        // The first prefixable item fixes the stream's build. Compression and Planes are the
        // non-prefixable items and must never carry NET.
        if (!streamPrefixed_) streamPrefixed_ = t.prefixed;
        if (*streamPrefixed_ != t.prefixed) {
            fail(t.offset, std::string("item ") + (t.prefixed ? "with" : "without") +
                               " the NET. prefix in a stream of the " + (*streamPrefixed_ ? "network" : "USB") +
                               " build");
            return false;
        }
        return true;
    }

    // Fails with "<what> out of order" unless stage_ is one of the allowed stages.
    bool expectStage(const Token& t, std::initializer_list<Stage> allowed, const char* what) {
        for (Stage s : allowed) {
            if (stage_ == s) return true;
        }
        fail(t.offset, std::string(what) + " out of order in the page object");
        return false;
    }

    // A text item is kept whole with its prefix and ';'. A block is kept only up to its '=', so
    // the payload is not duplicated in items.
    void record(const Token& t) {
        Item item;
        item.offset = t.offset;
        item.text = std::string(text(t.offset, t.block ? t.payloadOffset : t.end));
        page_.items.push_back(std::move(item));
    }

    // Sends each item to its handler by key; blocks and text items have separate key sets.
    void handle(const Token& t) {
        if (t.key.empty()) {  // an opaque command passed over
            skipped_.push_back({t.offset, std::string(text(t.offset, t.end))});
            return;
        }
        const std::string& k = t.key;
        if (t.block) {
            if (k == "RasterObject.Data") return onBlock(t, false);
            if (k == "RasterObject.RedData") return onBlock(t, true);
            return unknown(t);
        }
        if (k == "Origin.Top") return onOrigin(t, true);
        if (k == "Origin.Left") return onOrigin(t, false);
        if (k == "RasterObject.Width" || k == "RasterObject.Height") return onSize(t);
        if (k == "RasterObject.Compression") return onCompression(t);
        if (k == "RasterObject.Planes") return onPlaneDescription(t);
        if (k == "Event") return onEvent(t);
        return unknown(t);
    }

    // When skipping applies, an unknown block is kept whole, payload included, because t.end lies
    // past its ';'. The error message shows a block only up to its '='.
    void unknown(const Token& t) {
        if (options_.skipUnknownItems && betweenPages()) {
            skipped_.push_back({t.offset, std::string(text(t.offset, t.end))});
            return;
        }
        fail(t.offset, "unknown item \"" + std::string(text(t.offset, t.block ? t.payloadOffset : t.end)) + "\"");
    }

    // The signed form requires an explicit sign: "+100" gives 100 and "-5" gives -5, while "100"
    // and "-0" are refused. The unsigned form refuses any sign. At most 10 digits keeps the value
    // inside int64.
    static std::optional<std::int64_t> parseNumber(std::string_view v, bool signedForm) {
        bool negative = false;
        if (signedForm) {
            if (v.empty() || (v[0] != '+' && v[0] != '-')) return std::nullopt;
            negative = v[0] == '-';
            v.remove_prefix(1);
        }
        if (v.empty() || v.size() > 10) return std::nullopt;
        std::int64_t n = 0;
        auto [last, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        if (ec != std::errc{} || last != v.data() + v.size() || n < 0) return std::nullopt;
        if (negative && n == 0) return std::nullopt;
        return negative ? -n : n;
    }

    // Origin.Top opens a page and is allowed only between pages. Origin.Left must come right after
    // it.
    void onOrigin(const Token& t, bool top) {
        if (!checkPrefix(t, true)) return;
        if (top) {
            if (!betweenPages()) {
                fail(t.offset, "a new page starts before the end of the page at byte offset " +
                                   std::to_string(page_.offset));
                return;
            }
            // The page before is complete now that no even-page item can follow it.
            if (stage_ == Stage::AfterEndOfPage) ready_ = std::move(page_);
            stage_ = Stage::BetweenPages;
            // The new page starts at the Top item, including its prefix.
            page_ = Page{};
            page_.offset = t.offset;
            page_.networkPrefix = t.prefixed;
        } else if (!expectStage(t, {Stage::AfterTop}, "left offset")) {
            return;
        }
        auto value = parseNumber(t.value, true);
        // Narrowed to int32 after the range check; "+3000000000" fails here.
        if (!value || *value < INT32_MIN || *value > INT32_MAX) {
            fail(t.offset, "offset value \"" + t.value + "\" is not a signed number");
            return;
        }
        record(t);
        (top ? page_.originTop : page_.originLeft) = static_cast<std::int32_t>(*value);
        stage_ = top ? Stage::AfterTop : Stage::AfterLeft;
    }

    // Optional item between Left and Width. Only the value JBIG is known.
    void onCompression(const Token& t) {
        if (!checkPrefix(t, false) || !expectStage(t, {Stage::AfterLeft}, "compression item")) return;
        if (t.value != "JBIG") {
            fail(t.offset, "unknown compression \"" + t.value + "\"");
            return;
        }
        record(t);
        page_.compressionItem = true;
        stage_ = Stage::AfterCompression;
    }

    void onSize(const Token& t) {
        bool width = t.key == "RasterObject.Width";
        if (!checkPrefix(t, true)) return;
        // Width comes after Left, or after Compression when that item is present; Height must
        // follow Width directly.
        if (width ? !expectStage(t, {Stage::AfterLeft, Stage::AfterCompression}, "width item")
                  : !expectStage(t, {Stage::AfterWidth}, "height item")) {
            return;
        }
        auto value = parseNumber(t.value, false);
        // Ten digits can exceed uint32: "4294967296" is refused here.
        if (!value || *value > UINT32_MAX) {
            fail(t.offset, "size value \"" + t.value + "\" is not a number");
            return;
        }
        record(t);
        (width ? page_.width : page_.height) = static_cast<std::uint32_t>(*value);
        stage_ = width ? Stage::AfterWidth : Stage::AfterHeight;
    }

    // The plane description is one write of two items; the second must follow at once.
    void onPlaneDescription(const Token& t) {
        if (!checkPrefix(t, false) || !expectStage(t, {Stage::AfterHeight}, "plane description")) return;
        // The only known plane description value.
        if (t.value != "000000,1P0000") {
            fail(t.offset, "unknown plane description \"" + t.value + "\"");
            return;
        }
        // stepOnce has already waited for these bytes, so getting here with fewer means the stream
        // is closed. If what is left is the start of the expected item, it is an endedEarly error.
        if (end_ - t.end < kBitsPerPixel.size() && kBitsPerPixel.starts_with(text(t.end, end_))) {
            failAtEnd(t.end, "plane description not followed by \"RasterObject.BitsPerPixel=1;\"");
            return;
        }
        if (end_ - t.end < kBitsPerPixel.size() || text(t.end, t.end + kBitsPerPixel.size()) != kBitsPerPixel) {
            fail(t.end, "plane description not followed by \"RasterObject.BitsPerPixel=1;\"");
            return;
        }
        // Both items are recorded as one Item, and posOverride_ moves pos_ past the second.
        Token whole = t;
        whole.end = t.end + kBitsPerPixel.size();
        record(whole);
        posOverride_ = whole.end;
        page_.planeDescriptionItem = true;
        stage_ = Stage::AfterPlaneDescription;
    }

    void onBlock(const Token& t, bool red) {
        if (!checkPrefix(t, true)) return;
        // Red blocks come only after EndofPlane. Black blocks may start right after Height or
        // after the plane description.
        if (red ? !expectStage(t, {Stage::RedBlocks}, "red data block")
                : !expectStage(t, {Stage::AfterHeight, Stage::AfterPlaneDescription, Stage::BlackBlocks},
                               "black data block")) {
            return;
        }
        std::optional<Plane>& plane = red ? page_.red : page_.black;
        if (!plane) plane.emplace();
        // Every block before the last must be full. Example: 32768, 32768, 1000 is valid, but a
        // further block after the 1000 fails.
        if (!plane->blocks.empty() && plane->blocks.back().count != kMaxBlockPayload) {
            fail(t.offset, "block follows a short block of the same plane (at byte offset " +
                               std::to_string(plane->blocks.back().offset) + ")");
            return;
        }
        record(t);
        plane->blocks.push_back({t.offset, t.payloadOffset, t.count});
        // The payload is copied while it is still in the window; feedSlice may drop it later.
        const auto from = window_.begin() + static_cast<std::ptrdiff_t>(t.payloadOffset - base_);
        plane->jbig.insert(plane->jbig.end(), from, from + t.count);
        if (!red) stage_ = Stage::BlackBlocks;
        // Checked after every block, so an oversized plane fails before the page ends.
        checkPlaneSize(*plane);
    }

    // A plane is refused as soon as its header or its length shows it cannot be decoded,
    // so a hostile stream cannot make the reader hold more than one image's worth.
    void checkPlaneSize(const Plane& plane) {
        // The header needs 20 bytes; until then there is nothing to check.
        auto header = parseJbigHeader(plane.jbig);
        if (!header) return;
        // Width and height limits apply only when decoding; the length bound applies either way.
        if (options_.decode) {
            if (auto refused = checkJbigHeader(*header, options_.maxWidth, options_.maxHeight)) {
                fail(streamOffset(plane, refused->position), refused->message);
                return;
            }
        }
        const std::uint64_t bound = planeDataBound(*header);
        if (plane.jbig.size() > bound) {
            fail(streamOffset(plane, static_cast<std::size_t>(bound)),
                 "JBIG data of " + std::to_string(header->xd) + " x " + std::to_string(header->yd) +
                     " image goes on past " + std::to_string(bound) + " bytes");
        }
    }

    void onEvent(const Token& t) {
        if (!checkPrefix(t, true)) return;
        // EndofPlane may come straight after Height, leaving page_.black absent.
        if (t.value == "EndofPlane") {
            if (!expectStage(t, {Stage::AfterHeight, Stage::AfterPlaneDescription, Stage::BlackBlocks},
                             "end of plane")) {
                return;
            }
            record(t);
            stage_ = Stage::RedBlocks;
        } else if (t.value == "EndOfPage") {
            if (!expectStage(t, {Stage::RedBlocks}, "end of page")) return;
            record(t);
            // Both planes are decoded at the end of the page. A failure leaves the page unfinished
            // with the error set, though the item is already recorded.
            if (!decodePlane(page_.black) || !decodePlane(page_.red)) return;
            stage_ = Stage::AfterEndOfPage;
        } else if (t.value == "EvenPage") {
            // At most one EvenPage, and only after EndOfPage.
            if (!expectStage(t, {Stage::AfterEndOfPage}, "even-page item")) return;
            if (page_.evenPage) {
                fail(t.offset, "second even-page item");
                return;
            }
            record(t);
            page_.evenPage = true;
        } else if (options_.skipUnknownItems && betweenPages()) {
            unknown(t);  // a job event of the printer description ("Event=StartOfJob;")
        } else {
            fail(t.offset, "unknown event \"" + t.value + "\"");
        }
    }

    // Maps a position inside a plane's reassembled data to the stream.
    static std::size_t streamOffset(const Plane& plane, std::size_t position) {
        // Sums block counts until the position falls inside a block. Example: blocks of 32768 and
        // 500 map position 33000 to the second block's payloadOffset + 232.
        std::size_t before = 0;
        for (const Block& b : plane.blocks) {
            if (position < before + b.count) return b.payloadOffset + (position - before);
            before += b.count;
        }
        // A position past all payloads maps to one past the last payload byte.
        const Block& last = plane.blocks.back();
        return last.payloadOffset + last.count;
    }

    bool decodePlane(std::optional<Plane>& plane) {
        // A missing plane is fine: the page had no blocks of that colour.
        if (!plane) return true;
        if (auto header = parseJbigHeader(plane->jbig)) plane->header = *header;
        // Computed even without decoding, because Page::redCanned depends on it.
        plane->onlyEmptyStripes = hasOnlyEmptyStripes(plane->jbig);
        if (!options_.decode) return true;
        DecodeFailure failure;
        auto image = decodeJbig(plane->jbig, options_.maxWidth, options_.maxHeight, &failure);
        if (!image) {
            // The failure's position in the JBIG data is turned into a stream offset.
            fail(streamOffset(*plane, failure.position), failure.message);
            return false;
        }
        plane->image = std::move(*image);
        return true;
    }

    const ReaderOptions options_;
    // Only its error is set; pages are handed out through next().
    ReadResult result_;                  // only its error is used
    std::vector<Item> skipped_;
    // Bytes pushed and not yet moved behind the parser.
    std::vector<std::uint8_t> pending_;
    // Index of the first byte in pending_ not yet moved into the window.
    std::size_t pendingFrom_ = 0;
    // The parser's window on the stream: window_[0] is stream byte base_, end_ is one past
    // its last byte, pos_ where the next item starts.
    std::vector<std::uint8_t> window_;
    std::size_t base_ = 0;
    std::size_t end_ = 0;
    std::size_t pos_ = 0;
    // Also counts bytes dropped after an error.
    std::size_t received_ = 0;
    bool closed_ = false;
    // Set by a handler to move pos_ past token.end; reset after each step.
    std::optional<std::size_t> posOverride_;
    Stage stage_ = Stage::BetweenPages;
    // Empty until the first prefixable item fixes the build.
    std::optional<bool> streamPrefixed_;
    // The page being built, or the finished page waiting at AfterEndOfPage.
    Page page_;
    // A finished page released by the next Origin.Top, handed out first by next().
    std::optional<Page> ready_;
};

// Each public method forwards to the Parser.
PageStreamReader::PageStreamReader(const ReaderOptions& options) : parser_(std::make_unique<Parser>(options)) {}
PageStreamReader::~PageStreamReader() = default;
void PageStreamReader::push(std::span<const std::uint8_t> bytes) { parser_->push(bytes); }
void PageStreamReader::close() { parser_->close(); }
std::optional<Page> PageStreamReader::next() { return parser_->next(); }
std::vector<Item> PageStreamReader::takeSkipped() { return parser_->takeSkipped(); }
bool PageStreamReader::pageWaiting() const { return parser_->pageWaiting(); }
const std::optional<ReadError>& PageStreamReader::error() const { return parser_->error(); }
std::size_t PageStreamReader::buffered() const { return parser_->buffered(); }
std::size_t PageStreamReader::received() const { return parser_->received(); }

std::string ReadError::describe() const {
    return "byte offset " + std::to_string(offset) + ": " + message;
}

// Feeds the buffer in 64 KB slices and takes the finished pages and skipped items after each
// slice. Pushing stops at the first error.
ReadResult readPageStream(std::span<const std::uint8_t> stream, const ReaderOptions& options) {
    PageStreamReader reader(options);
    ReadResult result;
    auto take = [&] {
        while (auto page = reader.next()) result.pages.push_back(std::move(*page));
        for (auto& item : reader.takeSkipped()) result.skipped.push_back(std::move(item));
    };
    for (std::size_t at = 0; at < stream.size() && !reader.error(); at += kPushSlice) {
        reader.push(stream.subspan(at, std::min(kPushSlice, stream.size() - at)));
        take();
    }
    reader.close();
    // After close, a waiting last page comes out here and errors at the end of the stream are set.
    take();
    result.error = reader.error();
    return result;
}

}  // namespace kvx::pagestream
