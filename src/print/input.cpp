/*
 * Checks input files and turns them into page streams of raster rows for the Unidrv host. A
 * ByteStream buffers bytes from either a file or a Ghostscript child's output pipe. readPnmHeader
 * parses each page's PBM or PPM header, and a RasterPage reads that page's rows in order, cropping
 * them and converting them to the surface's format. PnmPages hands out one RasterPage at a time on
 * a shared stream, so the previous page must drain its unread rows before the next header is
 * parsed. When the bytes come from Ghostscript, the child's exit status and error output explain
 * failures; openPages picks the source, and checkInput sniffs the first bytes.
 */
#include "print/input.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>

#include "platform/gdi/surface.h"
#include "platform/process/child_process.h"
#include "print/interrupt.h"

namespace kvx::print {

using platform::LONG;
using platform::ULONG;

namespace {

// Every error comes out as "FILE: reason", the form the header promises for `error`.
std::string named(const std::filesystem::path& path, const std::string& reason) {
    return path.string() + ": " + reason;
}

// A stream of bytes with a little buffering: a file, or a renderer's output pipe.
class ByteStream {
public:
    virtual ~ByteStream() = default;

    // Fills `out` completely; false at a short end or a failure.
    bool readExact(std::uint8_t* out, std::size_t size) {
        // Copies from the buffer and refills only when it is drained, so a request can span many
        // fills: 100000 bytes take 65536, then a refill, then 34464. On a short end, `out` is left
        // partly filled and the bytes already taken are consumed.
        while (size > 0) {
            if (pos_ == end_ && !refill()) return false;
            const std::size_t n = std::min(size, end_ - pos_);
            std::memcpy(out, buffer_.data() + pos_, n);
            pos_ += n;
            out += n;
            size -= n;
        }
        return true;
    }
    std::optional<std::uint8_t> readByte() {
        if (pos_ == end_ && !refill()) return std::nullopt;
        return buffer_[pos_++];
    }
    // True when nothing at all is left.
    bool atEnd() { return pos_ == end_ && !refill(); }

protected:
    // Returns the count read, 0 at the end, or nullopt on failure; refill treats 0 and nullopt
    // alike, so to callers a failure looks like a short end.
    virtual std::optional<std::size_t> fill(std::uint8_t* buffer, std::size_t capacity) = 0;

private:
    // pos_ and end_ change only on success, so after a failed refill pos_ == end_ still holds and
    // the next call tries fill again.
    bool refill() {
        auto n = fill(buffer_.data(), buffer_.size());
        if (!n || *n == 0) return false;
        pos_ = 0;
        end_ = *n;
        return true;
    }
    // Invariant: pos_ <= end_ <= buffer size, and bytes in [pos_, end_) are not yet consumed.
    std::array<std::uint8_t, 64 * 1024> buffer_{};
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

class FileStream final : public ByteStream {
public:
    explicit FileStream(const std::filesystem::path& path) : in_(path, std::ios::binary) {}
    bool good() const { return static_cast<bool>(in_); }

protected:
    // At end of file the stream sets eofbit and failbit, not badbit, so the last short read still
    // returns its gcount and the next read returns 0.
    std::optional<std::size_t> fill(std::uint8_t* buffer, std::size_t capacity) override {
        in_.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(capacity));
        if (in_.bad()) return std::nullopt;
        return static_cast<std::size_t>(in_.gcount());
    }

private:
    std::ifstream in_;
};

class ChildStream final : public ByteStream {
public:
    // child_ is declared before killedOnStop_, so it is built first and pid() is valid here; on
    // destruction the group is unregistered before the child object goes.
    explicit ChildStream(std::unique_ptr<platform::ChildProcess> child)
        : child_(std::move(child)), killedOnStop_(child_->pid()) {}
    platform::ChildProcess& child() { return *child_; }

protected:
    std::optional<std::size_t> fill(std::uint8_t* buffer, std::size_t capacity) override {
        return child_->read({buffer, capacity});
    }

private:
    std::unique_ptr<platform::ChildProcess> child_;
    KillOnStop killedOnStop_;  // its process group: the child leads one
};

struct PnmHeader {
    // P4 is one bit per pixel (1 is black), and P6 is three bytes per pixel in red, green, blue
    // order.
    bool bitmap = true;  // P4, else P6
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Reads "P4 w h " or "P6 w h 255 " with comments; the single white space after the last
// number is consumed. nullopt with a reason.
std::optional<PnmHeader> readPnmHeader(ByteStream& in, std::string* reason) {
    auto fail = [&](const char* text) {
        *reason = text;
        return std::nullopt;
    };
    // The two magic bytes must come first; nothing before them is skipped.
    const auto p = in.readByte();
    const auto kind = in.readByte();
    if (!p || !kind || *p != 'P' || (*kind != '4' && *kind != '6')) return fail("not a PBM (P4) or PPM (P6) raster");
    PnmHeader header;
    header.bitmap = *kind == '4';
    // P4 carries width and height; P6 adds a maximum value.
    const int numbers = header.bitmap ? 2 : 3;
    std::uint32_t values[3] = {};
    // `c` is one byte of lookahead carried across numbers: the byte that ended one number is the
    // first one examined before the next.
    std::optional<std::uint8_t> c = in.readByte();
    for (int k = 0; k < numbers; ++k) {
        for (;;) {  // white space and comments
            if (!c) return fail("the raster header is cut short");
            // A comment runs to its newline, which the next pass then consumes as white space.
            if (*c == '#') {
                while (c && *c != '\n') c = in.readByte();
            } else if (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r') {
                c = in.readByte();
            } else {
                break;
            }
        }
        if (!c || *c < '0' || *c > '9') return fail("the raster header has no size");
        std::uint64_t value = 0;
        while (c && *c >= '0' && *c <= '9') {
            value = value * 10 + (*c - '0');
            // Capping each number at 1,000,000 keeps `value` and the uint32 cast from overflowing;
            // "1000001" fails at its last digit.
            if (value > 1'000'000) return fail("the raster size is out of range");
            c = in.readByte();
        }
        values[k] = static_cast<std::uint32_t>(value);
        // The byte that ended the last number has already been read, so checking that it is white
        // space leaves the stream at the first raster byte, as in "P4 8 2\n" followed by data.
        if (k == numbers - 1) {
            if (!c || !(*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r')) return fail("the raster header is cut short");
        }
    }
    header.width = values[0];
    header.height = values[1];
    if (header.width == 0 || header.height == 0) return fail("the raster is empty (0 pixels)");
    if (!header.bitmap && values[2] != 255) return fail("only 8-bit PPM rasters (maximum 255) are printed");
    return header;
}

// Bits are most significant first: x = 10 is byte 1, shifted right by 5.
bool bitAt(const std::uint8_t* row, std::size_t x) { return (row[x / 8] >> (7 - x % 8)) & 1; }

// One raster page of a PNM stream, cut to the printable area and converted to the
// surface's format, read row by row in order.
class RasterPage final : public platform::unidrv::PageSource {
public:
    // A P4 row is padded to whole bytes (a width of 10 takes 2 bytes); a P6 row is width * 3
    // bytes.
    RasterPage(ByteStream& in, const PnmHeader& header, const PageFrame& frame, LONG cropX, LONG cropY)
        : in_(in), header_(header), frame_(frame), cropX_(cropX), cropY_(cropY),
          rasterRow_(header.bitmap ? (header.width + 7) / 8 : std::size_t{header.width} * 3) {}

    LONG width() const override { return frame_.width; }
    LONG height() const override { return frame_.height; }
    ULONG format() const override { return frame_.format; }

    // Each output row starts white and maps to raster row firstRow + r + cropY_. The stream cannot
    // rewind, so rows must come in ascending order, and skipped raster rows are read and
    // discarded. With cropY_ = 50 and firstRow = 0, rows 0 to 50 are read, and next_ ends at 51.
    void readRows(LONG firstRow, LONG rowCount, std::uint8_t* rows, std::size_t stride) override {
        const std::size_t rowBytes =
            platform::dibStride(static_cast<std::size_t>(frame_.width), frame_.format == platform::BMF_1BPP ? 1 : 24);
        for (LONG r = 0; r < rowCount; ++r) {
            std::uint8_t* out = rows + static_cast<std::size_t>(r) * stride;
            // 0xFF is white in both formats: the 1-bit surface's 1 is white, and 255 is full
            // intensity at 24 bits.
            std::fill(out, out + rowBytes, 0xFF);
            const std::uint32_t wanted = static_cast<std::uint32_t>(firstRow + r + cropY_);
            // A row asked for again stays white, and only the first fault is kept.
            if (wanted < next_) {
                if (fault_.empty()) fault_ = "rows were asked for out of order";
                continue;
            }
            while (next_ <= wanted && next_ < header_.height) {
                if (!in_.readExact(rasterRow_.data(), rasterRow_.size())) {
                    fault_ = "the raster data is cut short";
                    // Setting next_ to the height stops all further reads, so the remaining rows
                    // stay white.
                    next_ = header_.height;
                    break;
                }
                ++next_;
            }
            // next_ is wanted + 1 only if this very row was just read; rows beyond the raster's
            // height stay white.
            if (next_ == wanted + 1) convert(out);
        }
    }

    // Reads what the host did not ask for, so the next page starts where it should.
    bool finish() {
        while (next_ < header_.height) {
            if (!in_.readExact(rasterRow_.data(), rasterRow_.size())) {
                fault_ = "the raster data is cut short";
                return false;
            }
            ++next_;
        }
        return fault_.empty();
    }
    const std::string& fault() const { return fault_; }

private:
    void convert(std::uint8_t* out) const {
        // Either the printable width or what is left of the raster past the crop, whichever is
        // smaller: a 5100-pixel raster cropped at 100 into a 4800-pixel frame gives 4800.
        const LONG w = std::min<LONG>(frame_.width, static_cast<LONG>(header_.width) - cropX_);
        const std::uint8_t* in = rasterRow_.data();
        if (frame_.format == platform::BMF_1BPP && header_.bitmap) {
            // Whole bytes at a time: the raster's bits from the crop on, inverted (the surface's
            // 1 is white); the bits past the raster's width stay white.
            const std::size_t shift = static_cast<std::size_t>(cropX_) % 8;
            const std::uint8_t* from = in + cropX_ / 8;
            // The bytes available from `from` to the end of the raster row, which bound the
            // look-ahead byte below.
            const std::size_t rasterBytes = rasterRow_.size() - static_cast<std::size_t>(cropX_ / 8);
            const auto fullBytes = static_cast<std::size_t>(w / 8);
            std::size_t j = 0;
            // Byte-aligned rows go 8 bytes at a time; byte order does not matter, because every
            // bit is inverted in place.
            if (shift == 0) {
                for (; j + 8 <= fullBytes; j += 8) {
                    std::uint64_t word;
                    std::memcpy(&word, from + j, sizeof word);
                    word = ~word;
                    std::memcpy(out + j, &word, sizeof word);
                }
            }
            for (; j < fullBytes; ++j) {
                // With a shift, the low bits come from the next byte (with a shift of 3, bits 3 to
                // 7 of from[j] and the top 3 of from[j+1]). Past the row's end it takes 0, which
                // inverts to white.
                const unsigned next = j + 1 < rasterBytes ? from[j + 1] : 0;
                const auto bits = static_cast<std::uint8_t>(shift == 0 ? from[j] : (from[j] << shift) | (next >> (8 - shift)));
                out[j] = static_cast<std::uint8_t>(~bits);
            }
            // The last fewer-than-8 pixels are set one by one; the row is already white, so only
            // black bits are cleared.
            for (LONG x = static_cast<LONG>(fullBytes) * 8; x < w; ++x) {
                if (bitAt(in, static_cast<std::size_t>(x + cropX_))) out[x / 8] = static_cast<std::uint8_t>(out[x / 8] & ~(0x80 >> (x % 8)));
            }
            return;
        }
        if (!header_.bitmap && frame_.format != platform::BMF_1BPP) {
            // The colour band surface the plug-in separates holds red, green, blue, as PPM does.
            std::memcpy(out, in + static_cast<std::size_t>(cropX_) * 3, static_cast<std::size_t>(w) * 3);
            return;
        }
        // PPM onto a 1-bit surface: the weights 76 + 150 + 30 sum to 256, and a gray below 128 is
        // black, so (100,100,100) gives 100, which is black.
        if (frame_.format == platform::BMF_1BPP) {
            for (LONG x = 0; x < w; ++x) {
                const std::size_t sx = static_cast<std::size_t>(x + cropX_);
                bool black = header_.bitmap ? bitAt(in, sx)
                                            : (76 * in[3 * sx] + 150 * in[3 * sx + 1] + 30 * in[3 * sx + 2]) / 256 < 128;
                if (black) out[x / 8] = static_cast<std::uint8_t>(out[x / 8] & ~(0x80 >> (x % 8)));
            }
            return;
        }
        // What remains is a P4 raster on a 24-bit surface: each bit becomes black or white in all
        // three channels.
        for (LONG x = 0; x < w; ++x) {
            const std::size_t sx = static_cast<std::size_t>(x + cropX_);
            std::uint8_t* px = out + static_cast<std::size_t>(x) * 3;
            const std::uint8_t v = bitAt(in, sx) ? 0 : 255;  // a bitmap on a colour page
            px[0] = px[1] = px[2] = v;
        }
    }

    ByteStream& in_;
    PnmHeader header_;
    PageFrame frame_;
    LONG cropX_;
    LONG cropY_;
    std::vector<std::uint8_t> rasterRow_;
    // Shared by readRows and finish, which read on from where the other stopped.
    std::uint32_t next_ = 0;  // next raster row to read
    std::string fault_;
};

class PnmPages final : public PageReader {
public:
    PnmPages(std::filesystem::path path, std::unique_ptr<ByteStream> in, const PageFrame& frame, bool rendered)
        : path_(std::move(path)), in_(std::move(in)), frame_(frame), rendered_(rendered) {}

    // The order matters: a stop first, then the previous page drained, then the end of input, the
    // header, and the size check.
    platform::unidrv::PageSource* nextPage(std::string* error) override {
        if (stopRequested() != StopReason::None) {
            *error = named(path_, "the job was stopped");
            return nullptr;
        }
        // The previous page shares the stream, so its unread rows must be consumed before the next
        // header can be parsed.
        if (page_ && !page_->finish()) {
            // A renderer that failed mid-page says why better than the cut-short raster does.
            if (rendered_ && !rendererOk(error, pages_)) return nullptr;
            *error = named(path_, page_->fault());
            return nullptr;
        }
        page_.reset();
        if (in_->atEnd()) {
            // A renderer that exited with an error ends the job with its message even at a clean
            // end of the stream.
            if (rendered_ && !rendererOk(error)) return nullptr;
            if (pages_ == 0) {
                *error = named(path_, rendered_ ? "Ghostscript rendered no pages" + lastWords() : "the raster is empty");
                return nullptr;
            }
            // nullptr with an empty `error` means a normal end of the input.
            error->clear();
            return nullptr;
        }
        std::string reason;
        auto header = readPnmHeader(*in_, &reason);
        if (!header) {
            if (rendered_ && !rendererOk(error)) return nullptr;
            *error = named(path_, (pages_ > 0 ? "page " + std::to_string(pages_ + 1) + ": " : std::string()) + reason);
            return nullptr;
        }
        auto crop = cropFor(frame_, header->width, header->height);
        if (!crop) {
            *error = named(path_, "page " + std::to_string(pages_ + 1) + " is " + std::to_string(header->width) + "x" +
                                      std::to_string(header->height) + " pixels, not a page of the job (" +
                                      std::to_string(frame_.paperWidth) + "x" + std::to_string(frame_.paperHeight) +
                                      " paper or " + std::to_string(frame_.width) + "x" +
                                      std::to_string(frame_.height) + " printable at " + std::to_string(frame_.dpi) +
                                      " dpi)");
            return nullptr;
        }
        ++pages_;
        page_ = std::make_unique<RasterPage>(*in_, *header, frame_, crop->first, crop->second);
        return page_.get();
    }

    // Asked after a page is printed; a fault recorded by readRows makes it false.
    bool pageOk(std::string* error) override {
        if (page_ && !page_->fault().empty()) {
            if (rendered_ && !rendererOk(error, pages_)) return false;
            *error = named(path_, page_->fault());
            return false;
        }
        return true;
    }

private:
    // `failedPage`: the page being read when the renderer stopped.
    bool rendererOk(std::string* error) { return rendererOk(error, pages_ + 1); }
    // Only a ChildStream has a renderer; this blocks until the child exits, and any nonzero status
    // fails the job.
    bool rendererOk(std::string* error, int failedPage) {
        auto* child = dynamic_cast<ChildStream*>(in_.get());
        if (child == nullptr) return true;
        const int status = child->child().wait();
        if (status == 0) return true;
        // Ghostscript stops at the first error; the pages before it came out whole.
        *error = named(path_, "Ghostscript could not render page " + std::to_string(failedPage) + lastWords());
        return false;
    }

    // What the renderer said went wrong: its first "Error" line, else its last non-empty
    // line, as " (text)"; "" when it said nothing.
    std::string lastWords() {
        // It waits for the child first, then takes its error output.
        auto* child = dynamic_cast<ChildStream*>(in_.get());
        if (child == nullptr) return {};
        child->child().wait();
        const std::string said = child->child().errorOutput();
        std::string chosen;
        std::size_t start = 0;
        while (start < said.size()) {
            std::size_t end = said.find('\n', start);
            if (end == std::string::npos) end = said.size();
            std::string line = said.substr(start, end - start);
            // Steps past the newline; a final line without one ends the loop at said.size().
            start = end + 1;
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            while (!line.empty() && (line.front() == ' ' || line.front() == '*')) line.erase(line.begin());
            if (line.empty()) continue;
            // The first line that starts with "Error" wins at once; otherwise the last non-empty
            // line is kept.
            if (line.rfind("Error", 0) == 0) return " (" + line + ")";
            chosen = line;
        }
        return chosen.empty() ? std::string() : " (" + chosen + ")";
    }

    std::filesystem::path path_;
    std::unique_ptr<ByteStream> in_;
    PageFrame frame_;
    bool rendered_;
    int pages_ = 0;
    std::unique_ptr<RasterPage> page_;
};

}  // namespace

// status() follows symbolic links, so a link to a regular file is accepted.
std::optional<InputInfo> checkInput(const std::filesystem::path& path, std::string* error) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        *error = named(path, "no such file");
        return std::nullopt;
    }
    if (!std::filesystem::is_regular_file(status)) {
        *error = named(path, "not a regular file");
        return std::nullopt;
    }
    FileStream in(path);
    if (!in.good()) {
        *error = named(path, "cannot be read (permission denied?)");
        return std::nullopt;
    }
    // Five bytes are enough for the longest signature, "%PDF-".
    std::array<std::uint8_t, 5> magic{};
    std::size_t got = 0;
    while (got < magic.size()) {
        auto b = in.readByte();
        if (!b) break;
        magic[got++] = *b;
    }
    if (got == 0) {
        *error = named(path, "the file is empty");
        return std::nullopt;
    }
    InputInfo info;
    info.path = path;
    auto startsWith = [&](std::string_view text) {
        // It compares only the bytes actually read, so a one-byte file matches no kind.
        return got >= text.size() && std::equal(text.begin(), text.end(), magic.begin());
    };
    if (startsWith("%PDF-")) {
        info.kind = InputKind::Pdf;
    } else if (startsWith("%!")) {
        info.kind = InputKind::PostScript;
    } else if (startsWith("P4") || startsWith("P6")) {
        info.kind = magic[1] == '4' ? InputKind::Pbm : InputKind::Ppm;
        // A second stream reads the header from the start; only the first page's header is checked
        // here.
        FileStream raster(path);
        std::string reason;
        auto header = readPnmHeader(raster, &reason);
        if (!header) {
            *error = named(path, reason);
            return std::nullopt;
        }
        info.width = header->width;
        info.height = header->height;
    } else {
        *error = named(path, "not a PDF, PostScript, PBM (P4) or PPM (P6) file");
        return std::nullopt;
    }
    return info;
}

// Paper 5100x6600 with the printable area 4900x6400 at (100,100): a 4900x6400 raster gives (0,0),
// a 5101x6599 raster gives (100,100), and 5104x6600 is rejected.
std::optional<std::pair<LONG, LONG>> cropFor(const PageFrame& frame, std::uint32_t width, std::uint32_t height) {
    const auto w = static_cast<LONG>(width);
    const auto h = static_cast<LONG>(height);
    if (w == frame.width && h == frame.height) return std::pair<LONG, LONG>{0, 0};
    // Requiring that the printable area fit inside the raster keeps the row conversion within each
    // raster row.
    if (std::abs(w - frame.paperWidth) <= 2 && std::abs(h - frame.paperHeight) <= 2 &&
        w >= frame.offsetX + frame.width && h >= frame.offsetY + frame.height) {
        return std::pair<LONG, LONG>{frame.offsetX, frame.offsetY};
    }
    return std::nullopt;
}

std::unique_ptr<PageReader> openPages(const InputInfo& input, const PageFrame& frame, std::string* error) {
    if (input.kind == InputKind::Pbm || input.kind == InputKind::Ppm) {
        // Rasters are read straight from the file, with no renderer.
        auto in = std::make_unique<FileStream>(input.path);
        if (!in->good()) {
            *error = named(input.path, "cannot be read");
            return nullptr;
        }
        return std::make_unique<PnmPages>(input.path, std::move(in), frame, false);
    }
    // Ghostscript renders the whole paper at the job's resolution into a pipe, page after
    // page; the file name is made absolute so that it can never be taken for an option.
    const std::string device = frame.format == platform::BMF_1BPP ? "pbmraw" : "ppmraw";
    // -sstdout=%stderr sends what the document prints to stderr, so only raster bytes reach the
    // pipe; -g, -dFIXEDMEDIA and -dPDFFitPage fix the page to the paper's size in pixels.
    std::vector<std::string> argv = {
        "gs",
        "-q",
        "-dSAFER",
        "-dBATCH",
        "-dNOPAUSE",
        "-dNOINTERPOLATE",
        // A broken page fails the job instead of printing whatever could be repaired.
        "-dPDFSTOPONERROR",
        "-sstdout=%stderr",
        "-sDEVICE=" + device,
        "-r" + std::to_string(frame.dpi),
        "-g" + std::to_string(frame.paperWidth) + "x" + std::to_string(frame.paperHeight),
        "-dFIXEDMEDIA",
        "-dPDFFitPage",
        "-sOutputFile=-",
        std::filesystem::absolute(input.path).string(),
    };
    std::string why;
    // Its own process group, killed on a stop; and it dies with us even when we are killed
    // outright, rather than render on for nobody.
    platform::ChildProcess::Options childOptions;
    // With its own group, the child's pid is the group id that ChildStream's KillOnStop kills.
    childOptions.ownProcessGroup = true;
    childOptions.dieWithParent = true;
    auto child = platform::ChildProcess::start(argv, childOptions, &why);
    if (!child) {
        *error = named(input.path, "cannot start Ghostscript: " + why);
        return nullptr;
    }
    // true marks the stream as rendered, so failures consult the child's exit status and error
    // output.
    return std::make_unique<PnmPages>(input.path, std::make_unique<ChildStream>(std::move(child)), frame, true);
}

}  // namespace kvx::print
