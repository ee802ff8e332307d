#include "pagestream/page_stream_reader.h"

#include <charconv>
#include <string_view>

#include "pagestream/jbig_internal.h"

namespace kvx::pagestream {
namespace {

constexpr std::string_view kNetPrefix = "NET.";
constexpr std::uint32_t kMaxBlockPayload = 32768;
constexpr std::size_t kMaxTextItem = 256;
constexpr std::size_t kMaxSkippedItem = 4096;

// Where the page object stands after its latest item.
enum class Stage {
    BetweenPages,
    AfterTop,
    AfterLeft,
    AfterCompression,
    AfterWidth,
    AfterHeight,
    AfterPlaneDescription,
    BlackBlocks,
    RedBlocks,      // after the end of the black plane
    AfterEndOfPage,
};

struct Token {
    std::size_t offset = 0;
    bool prefixed = false;
    std::string key;
    bool block = false;
    std::string value;                 // text items
    std::uint32_t count = 0;           // blocks
    std::size_t payloadOffset = 0;     // blocks
    std::size_t end = 0;               // first byte after the item
};

bool isItemChar(std::uint8_t c) { return c > 0x20 && c < 0x7F && c != ';'; }

class Parser {
public:
    Parser(std::span<const std::uint8_t> in, const ReaderOptions& options)
        : in_(in), options_(options) {}

    ReadResult run() {
        while (pos_ < in_.size() && !result_.error) step();
        if (stage_ == Stage::AfterEndOfPage) finishPage();
        if (!result_.error && stage_ != Stage::BetweenPages) {
            fail(in_.size(), "stream ends inside the page that starts at byte offset " +
                                 std::to_string(page_.offset));
        }
        return std::move(result_);
    }

private:
    void fail(std::size_t offset, std::string message) {
        if (!result_.error) result_.error = ReadError{offset, std::move(message)};
    }

    std::string_view text(std::size_t from, std::size_t to) const {
        return {reinterpret_cast<const char*>(in_.data()) + from, to - from};
    }

    // Reads the item at pos_ without judging its key; nullopt after an error.
    std::optional<Token> readToken() {
        Token t;
        t.offset = pos_;
        std::size_t at = pos_;
        if (in_.size() - at >= kNetPrefix.size() && text(at, at + kNetPrefix.size()) == kNetPrefix) {
            t.prefixed = true;
            at += kNetPrefix.size();
        }
        std::size_t keyStart = at;
        while (at < in_.size() && at - t.offset < kMaxTextItem && in_[at] != '=' && in_[at] != '#') {
            if (!isItemChar(in_[at])) return notAnItem(t.offset, at);
            ++at;
        }
        if (at >= in_.size()) return notAnItem(t.offset, at);
        if (at - t.offset >= kMaxTextItem || at == keyStart) return notAnItem(t.offset, at);
        t.key = std::string(text(keyStart, at));
        if (in_[at] == '#') return readBlock(std::move(t), at + 1);

        std::size_t valueStart = ++at;
        while (at < in_.size() && in_[at] != ';' && at - t.offset < kMaxTextItem) {
            if (!isItemChar(in_[at])) return notAnItem(t.offset, at);
            ++at;
        }
        if (at >= in_.size()) {
            fail(at, "item at byte offset " + std::to_string(t.offset) + " is truncated");
            return std::nullopt;
        }
        if (in_[at] != ';') return notAnItem(t.offset, at);
        t.value = std::string(text(valueStart, at));
        t.end = at + 1;
        return t;
    }

    std::optional<Token> readBlock(Token t, std::size_t at) {
        t.block = true;
        std::size_t digitsStart = at;
        while (at < in_.size() && at - digitsStart <= 6 && in_[at] >= '0' && in_[at] <= '9') ++at;
        if (at >= in_.size()) {
            fail(at, "block header at byte offset " + std::to_string(t.offset) + " is truncated");
            return std::nullopt;
        }
        std::string_view digits = text(digitsStart, at);
        std::uint32_t count = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
        if (in_[at] != '=' || digits.empty() || digits.size() > 6 || ec != std::errc{} ||
            end != digits.data() + digits.size() || digits[0] == '0' || count > kMaxBlockPayload) {
            fail(digitsStart, "bad block count in the block at byte offset " + std::to_string(t.offset) +
                                  " (1 to 32768 expected)");
            return std::nullopt;
        }
        t.count = count;
        t.payloadOffset = at + 1;
        std::size_t available = in_.size() - t.payloadOffset;
        if (available < std::size_t{count} + 1) {
            fail(in_.size(), "block at byte offset " + std::to_string(t.offset) + " announces " +
                                 std::to_string(count) + " bytes but is truncated");
            return std::nullopt;
        }
        std::size_t close = t.payloadOffset + count;
        if (in_[close] != ';') {
            fail(close, "block at byte offset " + std::to_string(t.offset) +
                            " is not closed by ';' after its " + std::to_string(count) + " bytes");
            return std::nullopt;
        }
        t.end = close + 1;
        return t;
    }

    std::optional<Token> notAnItem(std::size_t itemOffset, std::size_t at) {
        if (options_.skipUnknownItems && betweenPages()) {
            // Passed over as one opaque command up to its ';'.
            for (std::size_t i = itemOffset; i < in_.size() && i - itemOffset < kMaxSkippedItem; ++i) {
                if (in_[i] == ';') {
                    Token t;
                    t.offset = itemOffset;
                    t.key = "";
                    t.end = i + 1;
                    return t;
                }
            }
        }
        fail(at, "malformed item at byte offset " + std::to_string(itemOffset));
        return std::nullopt;
    }

    bool betweenPages() const {
        return stage_ == Stage::BetweenPages || stage_ == Stage::AfterEndOfPage;
    }

    void step() {
        auto token = readToken();
        if (!token) return;
        std::size_t next = token->end;
        handle(*token);
        pos_ = pos_override_.value_or(next);
        pos_override_.reset();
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
        if (!streamPrefixed_) streamPrefixed_ = t.prefixed;
        if (*streamPrefixed_ != t.prefixed) {
            fail(t.offset, std::string("item ") + (t.prefixed ? "with" : "without") +
                               " the NET. prefix in a stream of the " +
                               (*streamPrefixed_ ? "network" : "USB") + " build");
            return false;
        }
        return true;
    }

    bool expectStage(const Token& t, std::initializer_list<Stage> allowed, const char* what) {
        for (Stage s : allowed) {
            if (stage_ == s) return true;
        }
        fail(t.offset, std::string(what) + " out of order in the page object");
        return false;
    }

    void record(const Token& t) {
        Item item;
        item.offset = t.offset;
        item.text = std::string(text(t.offset, t.block ? t.payloadOffset : t.end));
        page_.items.push_back(std::move(item));
    }

    void handle(const Token& t) {
        if (t.key.empty()) {  // an opaque command passed over
            result_.skipped.push_back({t.offset, std::string(text(t.offset, t.end))});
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

    void unknown(const Token& t) {
        if (options_.skipUnknownItems && betweenPages()) {
            result_.skipped.push_back({t.offset, std::string(text(t.offset, t.end))});
            return;
        }
        fail(t.offset, "unknown item \"" + std::string(text(t.offset, t.block ? t.payloadOffset : t.end)) +
                           "\"");
    }

    static std::optional<std::int64_t> parseNumber(std::string_view v, bool signedForm) {
        bool negative = false;
        if (signedForm) {
            if (v.empty() || (v[0] != '+' && v[0] != '-')) return std::nullopt;
            negative = v[0] == '-';
            v.remove_prefix(1);
        }
        if (v.empty() || v.size() > 10) return std::nullopt;
        std::int64_t n = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        if (ec != std::errc{} || end != v.data() + v.size() || n < 0) return std::nullopt;
        if (negative && n == 0) return std::nullopt;
        return negative ? -n : n;
    }

    void onOrigin(const Token& t, bool top) {
        if (!checkPrefix(t, true)) return;
        if (top) {
            if (!betweenPages()) {
                fail(t.offset, "a new page starts before the end of the page at byte offset " +
                                   std::to_string(page_.offset));
                return;
            }
            finishPage();
            page_ = Page{};
            page_.offset = t.offset;
            page_.networkPrefix = t.prefixed;
        } else if (!expectStage(t, {Stage::AfterTop}, "left offset")) {
            return;
        }
        auto value = parseNumber(t.value, true);
        if (!value || *value < INT32_MIN || *value > INT32_MAX) {
            fail(t.offset, "offset value \"" + t.value + "\" is not a signed number");
            return;
        }
        record(t);
        (top ? page_.originTop : page_.originLeft) = static_cast<std::int32_t>(*value);
        stage_ = top ? Stage::AfterTop : Stage::AfterLeft;
    }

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
        if (width ? !expectStage(t, {Stage::AfterLeft, Stage::AfterCompression}, "width item")
                  : !expectStage(t, {Stage::AfterWidth}, "height item")) {
            return;
        }
        auto value = parseNumber(t.value, false);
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
        if (t.value != "000000,1P0000") {
            fail(t.offset, "unknown plane description \"" + t.value + "\"");
            return;
        }
        constexpr std::string_view kBits = "RasterObject.BitsPerPixel=1;";
        if (in_.size() - t.end < kBits.size() || text(t.end, t.end + kBits.size()) != kBits) {
            fail(t.end, "plane description not followed by \"RasterObject.BitsPerPixel=1;\"");
            return;
        }
        Token whole = t;
        whole.end = t.end + kBits.size();
        record(whole);
        pos_override_ = whole.end;
        page_.planeDescriptionItem = true;
        stage_ = Stage::AfterPlaneDescription;
    }

    void onBlock(const Token& t, bool red) {
        if (!checkPrefix(t, true)) return;
        if (red ? !expectStage(t, {Stage::RedBlocks}, "red data block")
                : !expectStage(t, {Stage::AfterHeight, Stage::AfterPlaneDescription, Stage::BlackBlocks},
                               "black data block")) {
            return;
        }
        std::optional<Plane>& plane = red ? page_.red : page_.black;
        if (!plane) plane.emplace();
        if (!plane->blocks.empty() && plane->blocks.back().count != kMaxBlockPayload) {
            fail(t.offset, "block follows a short block of the same plane (at byte offset " +
                               std::to_string(plane->blocks.back().offset) + ")");
            return;
        }
        record(t);
        plane->blocks.push_back({t.offset, t.payloadOffset, t.count});
        plane->jbig.insert(plane->jbig.end(), in_.begin() + static_cast<std::ptrdiff_t>(t.payloadOffset),
                           in_.begin() + static_cast<std::ptrdiff_t>(t.payloadOffset + t.count));
        if (!red) stage_ = Stage::BlackBlocks;
    }

    void onEvent(const Token& t) {
        if (!checkPrefix(t, true)) return;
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
            if (!decodePlane(page_.black) || !decodePlane(page_.red)) return;
            stage_ = Stage::AfterEndOfPage;
        } else if (t.value == "EvenPage") {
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
        std::size_t before = 0;
        for (const Block& b : plane.blocks) {
            if (position < before + b.count) return b.payloadOffset + (position - before);
            before += b.count;
        }
        const Block& last = plane.blocks.back();
        return last.payloadOffset + last.count;
    }

    bool decodePlane(std::optional<Plane>& plane) {
        if (!plane) return true;
        if (auto header = parseJbigHeader(plane->jbig)) plane->header = *header;
        plane->onlyEmptyStripes = hasOnlyEmptyStripes(plane->jbig);
        if (!options_.decode) return true;
        DecodeFailure failure;
        auto image = decodeJbig(plane->jbig, options_.maxWidth, options_.maxHeight, &failure);
        if (!image) {
            fail(streamOffset(*plane, failure.position), failure.message);
            return false;
        }
        plane->image = std::move(*image);
        return true;
    }

    void finishPage() {
        if (stage_ == Stage::AfterEndOfPage) result_.pages.push_back(std::move(page_));
        stage_ = Stage::BetweenPages;
    }

    std::span<const std::uint8_t> in_;
    const ReaderOptions& options_;
    ReadResult result_;
    std::size_t pos_ = 0;
    std::optional<std::size_t> pos_override_;
    Stage stage_ = Stage::BetweenPages;
    std::optional<bool> streamPrefixed_;
    Page page_;
};

}  // namespace

std::string ReadError::describe() const {
    return "byte offset " + std::to_string(offset) + ": " + message;
}

ReadResult readPageStream(std::span<const std::uint8_t> stream, const ReaderOptions& options) {
    return Parser(stream, options).run();
}

}  // namespace kvx::pagestream
