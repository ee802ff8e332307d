/*
 * Turns decoded page planes into files. The planes are packed one bit a pixel, stride bytes a row,
 * with the first pixel in a byte's high bit, as the shifts here assume. sheetPlane mirrors each
 * row, and writePbm dumps a plane behind a P4 header. writeSheetPng builds a two-bit indexed PNG
 * by hand: it fills rows with a filter byte, compresses them with zlib compress2, and emits chunks
 * framed by length and CRC-32.
 */
#include "printer_sim/sheets.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <fstream>
#include <string>

namespace kvx::printer_sim {

namespace {

// High byte first, the order PNG uses for chunk lengths, CRCs and IHDR sizes.
void putBe32(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value >> 24));
    out.push_back(static_cast<char>(value >> 16));
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
}

// The CRC covers the type and data but not the length, so the type and data are joined in one
// buffer before it is computed.
void putChunk(std::string& out, const char type[4], std::string_view data) {
    putBe32(out, static_cast<std::uint32_t>(data.size()));
    std::string body(type, 4);
    body.append(data);
    out.append(body);
    putBe32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                  static_cast<uInt>(body.size()))));
}

// The stream state is read after close, so a failed open, write or flush all give false.
bool writeFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

// A missing plane or a point outside it counts as no toner. Only the per-pixel path of
// writeSheetPng uses this.
bool pixelOf(const pagestream::Bitmap* plane, std::uint32_t x, std::uint32_t y) {
    return plane != nullptr && x < plane->width && y < plane->height && plane->pixel(x, y);
}

}  // namespace

pagestream::Bitmap sheetPlane(const pagestream::Bitmap& coded) {
    // Built once on first call. Each entry is its index with the bit order reversed, e.g. 0x01
    // gives 0x80 and 0xC0 gives 0x03.
    static const std::array<std::uint8_t, 256> reversed = [] {
        std::array<std::uint8_t, 256> table{};
        for (unsigned b = 0; b < 256; ++b) {
            unsigned r = 0;
            for (unsigned bit = 0; bit < 8; ++bit) r |= ((b >> bit) & 1U) << (7 - bit);
            table[b] = static_cast<std::uint8_t>(r);
        }
        return table;
    }();
    pagestream::Bitmap sheet;
    sheet.width = coded.width;
    sheet.height = coded.height;
    sheet.stride = coded.stride;
    sheet.bits.assign(coded.bits.size(), 0);
    const std::size_t stride = coded.stride;
    // Width 10 with stride 2 gives pad 6. This assumes stride * 8 is at least the width.
    const unsigned pad = static_cast<unsigned>(stride * 8 - coded.width);  // unused bits at a row's end
    for (std::uint32_t y = 0; y < coded.height; ++y) {
        const std::uint8_t* from = coded.bits.data() + y * stride;
        std::uint8_t* to = sheet.bits.data() + y * stride;
        // Reversing the bytes and the bits in each mirrors the padded row; the padding, now in
        // front, is shifted out.
        for (std::size_t j = 0; j < stride; ++j) to[j] = reversed[from[stride - 1 - j]];
        if (pad == 0) continue;
        // Each byte is shifted left by pad and takes the top pad bits of the next one; the last
        // byte takes zeros. With width 10 the reversed row is [000000 p9 p8][p7..p0], and it
        // becomes [p9 p8 p7..p2][p1 p0 000000].
        for (std::size_t j = 0; j < stride; ++j) {
            const unsigned next = j + 1 < stride ? to[j + 1] : 0;
            to[j] = static_cast<std::uint8_t>((to[j] << pad) | (next >> (8 - pad)));
        }
    }
    return sheet;
}

bool writePbm(const std::filesystem::path& file, const pagestream::Bitmap& plane) {
    std::string bytes = "P4\n" + std::to_string(plane.width) + " " + std::to_string(plane.height) + "\n";
    bytes.append(reinterpret_cast<const char*>(plane.bits.data()), plane.bits.size());
    return writeFile(file, bytes);
}

bool writeSheetPng(const std::filesystem::path& file, const pagestream::Bitmap* black, const pagestream::Bitmap* red) {
    // The black plane sets the sheet size when present. With no plane, or an empty one, nothing is
    // written.
    const pagestream::Bitmap* size = black != nullptr ? black : red;
    if (size == nullptr || size->width == 0 || size->height == 0) return false;
    const std::uint32_t width = size->width;
    const std::uint32_t height = size->height;

    // An indexed image of two bits a pixel: 0 white, 1 red, 2 black. Each plane byte of eight
    // pixels spreads into two image bytes, one bit of it into the low bit of each pixel pair.
    static const std::array<std::uint16_t, 256> spread = [] {
        std::array<std::uint16_t, 256> table{};
        for (unsigned b = 0; b < 256; ++b) {
            unsigned v = 0;
            // Bit k of the byte moves to bit 2k, e.g. 0x81 gives 0x4001. Shifting the black spread
            // left by one then sets the high bit of each pair (index 2).
            for (unsigned bit = 0; bit < 8; ++bit) v |= ((b >> bit) & 1U) << (2 * bit);
            table[b] = static_cast<std::uint16_t>(v);
        }
        return table;
    }();
    // Width 10 gives rowBytes 3 and planeBytes 2. The row buffer then holds 4 bytes, and only the
    // first rowBytes are appended.
    const std::size_t rowBytes = (std::size_t{width} + 3) / 4;
    const std::size_t planeBytes = (std::size_t{width} + 7) / 8;
    // The byte-wise path needs red to match black's size. Otherwise each pixel is looked up on its
    // own.
    const bool redAligned = red == nullptr || (red->width == width && red->height == height);
    std::string raw;
    raw.reserve((rowBytes + 1) * height);
    std::string row(planeBytes * 2, '\0');
    for (std::uint32_t y = 0; y < height; ++y) {
        if (redAligned) {
            const std::uint8_t* b = black != nullptr ? black->bits.data() + std::size_t{y} * black->stride : nullptr;
            const std::uint8_t* r = red != nullptr ? red->bits.data() + std::size_t{y} * red->stride : nullptr;
            for (std::size_t j = 0; j < planeBytes; ++j) {
                const unsigned bk = b != nullptr ? b[j] : 0;
                // Red is cleared wherever black has toner, so a pair is never 11 (index 3), which
                // the three-entry palette lacks.
                const unsigned rd = r != nullptr ? (r[j] & ~bk) & 0xFF : 0;
                const unsigned v = (spread[bk] << 1) | spread[rd];
                // The high byte goes first because the leftmost pixel of a PNG byte sits in its
                // top bits.
                row[2 * j] = static_cast<char>(v >> 8);
                row[2 * j + 1] = static_cast<char>(v);
            }
        } else {
            std::fill(row.begin(), row.end(), '\0');
            for (std::uint32_t x = 0; x < width; ++x) {
                const unsigned index = pixelOf(black, x, y) ? 2 : pixelOf(red, x, y) ? 1 : 0;
                // Pixel x lands in byte x / 4 at shift 6 - 2 * (x % 4); x = 5 goes to byte 1,
                // shift 4.
                if (index != 0) row[x / 4] = static_cast<char>(row[x / 4] | (index << (6 - 2 * (x % 4))));
            }
        }
        raw.push_back('\0');  // no filter
        raw.append(row, 0, rowBytes);
    }
    // compressBound is the worst-case size. compress2 replaces packedSize with the real length,
    // which the resize applies.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), Z_BEST_SPEED) != Z_OK) {
        return false;
    }
    packed.resize(packedSize);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putBe32(header, width);
    putBe32(header, height);
    header += std::string("\x02\x03\x00\x00\x00", 5);  // depth 2, indexed, deflate, no filter, no interlace
    putChunk(png, "IHDR", header);
    putChunk(png, "PLTE", std::string("\xFF\xFF\xFF\xE0\x10\x10\x00\x00\x00", 9));
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", {});
    return writeFile(file, png);
}

}  // namespace kvx::printer_sim
