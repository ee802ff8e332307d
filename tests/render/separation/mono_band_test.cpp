// Monochrome bands: re-arrangement into plane rows and line darkening.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/separation/separation.h"
#include "render/separation/memory_sink.h"
#include "render/separation/mono_picture.h"

namespace kvx::render {
namespace {

using test::bitAt;
using test::MemorySink;
using test::monoStride;
using test::picture;
using test::planeFrom;
using test::setBit;
using test::surfaceFrom;

struct Picture {
    std::vector<std::string> rows;
    int width() const { return static_cast<int>(rows[0].size()); }
    int height() const { return static_cast<int>(rows.size()); }
};

std::vector<std::uint8_t> separate(const Picture& band, int brightness) {
    const auto pixels = surfaceFrom(band.rows);
    MemorySink sink;
    EXPECT_EQ(SaveColorBmp(MonoBand{pixels, band.width(), band.height()}, brightness, sink),
              BandStatus::Appended);
    EXPECT_EQ(sink.calls, 1);
    return sink.bytes();
}

void expectPlane(const std::vector<std::uint8_t>& got, const Picture& want) {
    const std::size_t rb = monoStride(want.width());
    EXPECT_EQ(got, planeFrom(want.rows))
        << "got:\n" << picture(got, rb, got.size() / rb, want.width())
        << "want:\n" << picture(planeFrom(want.rows), rb, want.height(), want.width());
}

TEST(MonoBandTest, LightWideBandIsOnlyMirroredAndInverted) {
    const Picture band{{
        "#.........",
        "..##....#.",
        ".........#",
    }};
    const Picture plane{{
        ".........#",
        ".#....##..",
        "#.........",
    }};
    expectPlane(separate(band, 0), plane);
    expectPlane(separate(band, 7), plane);  // unknown settings do not darken
}

TEST(MonoBandTest, NormalDarkeningWidensToTheRightAndDownAcrossBytes) {
    // In plane order the black pixel of the second row is the last of its byte: the one to
    // its right belongs to the next byte. The row below is darkened from the original row
    // above only, so the darkening does not run on down the page.
    const Picture band{{
        "............",
        "....#.......",
        "............",
        "..........#.",
    }};
    expectPlane(separate(band, 1), Picture{{
                                       "............",
                                       ".......##...",
                                       ".......#....",
                                       ".##.........",
                                   }});
}

TEST(MonoBandTest, DarkDarkeningWidensTwoToTheRightAndTwoDown) {
    // Plane positions 6 (second-last of its byte) and 7 (last of its byte).
    const Picture band{{
        ".........#......",
        "................",
        "................",
        "................",
        "........#.......",
        "................",
        "................",
        "................",
    }};
    expectPlane(separate(band, 2), Picture{{
                                       "......###.......",
                                       "......##........",
                                       "......#.........",
                                       "................",
                                       ".......###......",
                                       // the pixel below-right comes from within the byte only
                                       ".......#........",
                                       ".......#........",
                                       "................",
                                   }});
}

TEST(MonoBandTest, TallBandIsTurnedAndPaddedToWholeWords) {
    // 3 columns by 40 rows: plane rows are the band's columns, 40 bits padded to 64.
    std::vector<std::string> rows(40, "...");
    rows[0][0] = '#';
    rows[39][1] = '#';
    rows[20][2] = '#';
    rows[21][2] = '#';
    const Picture band{rows};
    std::vector<std::string> plane(3, std::string(40, '.'));
    plane[0][0] = '#';
    plane[1][39] = '#';
    plane[2][20] = '#';
    plane[2][21] = '#';
    const auto got = separate(band, 0);
    ASSERT_EQ(got.size(), 3u * 8);
    expectPlane(got, Picture{plane});

    // Darkened in the turned orientation: along the plane row and into the next plane row.
    std::vector<std::string> darkened = plane;
    darkened[0][1] = '#';
    darkened[1][0] = '#';
    darkened[2][22] = '#';
    darkened[2][39] = '#';  // to the right of bit 39 is padding, which stays blank
    expectPlane(separate(band, 1), Picture{darkened});
}

// --- Against a pixel model -------------------------------------------------------------------

std::vector<std::vector<bool>> randomBlack(int w, int h, std::uint32_t seed, int percent) {
    std::vector<std::vector<bool>> black(h, std::vector<bool>(w));
    for (auto& row : black) {
        for (std::size_t x = 0; x < row.size(); ++x) {
            seed = seed * 1103515245u + 12345u;
            row[x] = static_cast<int>((seed >> 16) % 100) < percent;
        }
    }
    return black;
}

// What darkening does to one pixel of a work plane (black = true), from the original plane.
bool darkenedPixel(const std::vector<std::vector<bool>>& p, int level, int r, int c) {
    auto at = [&](int rr, int cc) { return rr >= 0 && cc >= 0 && p[rr][cc]; };
    if (level != 1 && level != 2) return at(r, c);
    bool black = at(r, c) || at(r, c - 1) || at(r - 1, c);
    if (level == 2) {
        black = black || at(r, c - 2) || at(r - 2, c) || (c % 8 != 0 && at(r - 1, c - 1));
    }
    return black;
}

std::vector<std::uint8_t> surfaceOf(const std::vector<std::vector<bool>>& black, int w) {
    std::vector<std::uint8_t> s(monoStride(w) * black.size(), 0xFF);
    for (std::size_t y = 0; y < black.size(); ++y)
        for (int x = 0; x < w; ++x)
            if (black[y][x]) setBit(s, monoStride(w), y, x, false);
    return s;
}

TEST(MonoBandTest, RandomBandsMatchThePixelModel) {
    struct Case {
        int cx, cy;
    };
    // Rows of 20 and 36 bytes take the darkener's word-wide pass and its byte tail together.
    for (const Case size : {Case{37, 11}, Case{64, 20}, Case{5, 45}, Case{9, 64}, Case{30, 30}, Case{150, 9},
                            Case{7, 285}}) {
        for (int level : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << size.cx << "x" << size.cy << " level " << level);
            const auto band = randomBlack(size.cx, size.cy, 17u * size.cx + size.cy + level, 12);
            const auto pixels = surfaceOf(band, size.cx);
            MemorySink sink;
            ASSERT_EQ(SaveColorBmp(MonoBand{pixels, size.cx, size.cy}, level, sink),
                      BandStatus::Appended);

            // The work plane in plane order: mirrored rows, or the band's columns.
            const bool wide = size.cy < size.cx;
            const int w = wide ? size.cx : size.cy, rows = wide ? size.cy : size.cx;
            std::vector<std::vector<bool>> work(rows, std::vector<bool>(w));
            for (int r = 0; r < rows; ++r)
                for (int i = 0; i < w; ++i)
                    work[r][i] = wide ? band[r][size.cx - 1 - i] : band[i][r];

            const std::size_t rb = monoStride(w);
            ASSERT_EQ(sink.bytes().size(), rb * rows);
            for (int r = 0; r < rows; ++r) {
                for (int i = 0; i < static_cast<int>(rb * 8); ++i) {
                    const bool want = i < w && darkenedPixel(work, level, r, i);
                    ASSERT_EQ(bitAt(sink.bytes(), rb, r, i), want) << "row " << r << " bit " << i;
                }
            }
        }
    }
}

TEST(MonoBandTest, ShortBufferGivesBlankRows) {
    std::vector<std::uint8_t> pixels(monoStride(40) * 10 - 1, 0x00);
    MemorySink sink;
    EXPECT_EQ(SaveColorBmp(MonoBand{pixels, 40, 10}, 1, sink), BandStatus::BadSurface);
    EXPECT_EQ(sink.bytes(), std::vector<std::uint8_t>(monoStride(40) * 10, 0));
}

// --- Page darkening --------------------------------------------------------------------------

TEST(PageDarkeningTest, NormalLevelKeepsBytesThatWouldTurnAllBlack) {
    // First row: 0x55 darkens to 0 and so keeps 0x55; 0xAA becomes 0x80; its last pixel is
    // black and blackens the first pixel of the next byte (0xFF -> 0x7F). Then the row is
    // mirrored: the byte order reverses and each byte's bits reverse.
    std::vector<std::uint8_t> page = {0x55, 0xAA, 0xFF, 0xFF};
    ASSERT_TRUE(darkenPage(MonoPage{page, 32, 1}, 1));
    EXPECT_EQ(page, (std::vector<std::uint8_t>{0xFF, 0xFE, 0x01, 0xAA}));
}

TEST(PageDarkeningTest, LightPagesAreOnlyMirroredAndPaddingStaysWhite) {
    const Picture before{{
        "#.............................",
        "...##......................#..",
    }};
    const Picture after{{
        ".............................#",
        "..#......................##...",
    }};
    for (int level : {0, 3, -1}) {
        auto page = surfaceFrom(before.rows);
        ASSERT_TRUE(darkenPage(MonoPage{page, 30, 2}, level));
        EXPECT_EQ(page, surfaceFrom(after.rows)) << "level " << level;
    }
}

TEST(PageDarkeningTest, RandomPagesMatchThePixelModel) {
    // 90 and 200 pixels: rows of 12 and 28 bytes, whole words of eight bytes and a tail.
    for (const int w : {8, 30, 32, 45, 64, 90, 200}) {
        for (const int level : {1, 2}) {
            for (const int percent : {5, 40, 85}) {
                SCOPED_TRACE(testing::Message() << "width " << w << " level " << level << " "
                                                << percent << "%");
                const int h = 13;
                const auto black = randomBlack(w, h, 31u * w + level * 7u + percent, percent);
                auto page = surfaceOf(black, w);
                ASSERT_TRUE(darkenPage(MonoPage{page, w, h}, level));
                const std::size_t rb = monoStride(w);
                // The whole row including its padding, which is white before darkening.
                std::vector<std::vector<bool>> padded = black;
                for (auto& row : padded) row.resize(rb * 8, false);
                for (int r = 0; r < h; ++r) {
                    // Darkened bytes that would be all black keep their own pixels.
                    std::vector<bool> darkened(rb * 8);
                    for (std::size_t byte = 0; byte < rb; ++byte) {
                        bool allBlack = true;
                        for (int bit = 0; bit < 8; ++bit) {
                            const int c = static_cast<int>(byte * 8) + bit;
                            darkened[c] = darkenedPixel(padded, level, r, c);
                            allBlack = allBlack && darkened[c];
                        }
                        if (allBlack) {
                            for (int bit = 0; bit < 8; ++bit) {
                                const int c = static_cast<int>(byte * 8) + bit;
                                darkened[c] = padded[r][c];
                            }
                        }
                    }
                    for (int j = 0; j < static_cast<int>(rb * 8); ++j) {
                        const bool wantBlack = j < w && darkened[w - 1 - j];
                        ASSERT_EQ(!bitAt(page, rb, r, j), wantBlack) << "row " << r << " pixel " << j;
                    }
                }
            }
        }
    }
}

TEST(PageDarkeningTest, TooSmallBufferChangesNothing) {
    std::vector<std::uint8_t> page(monoStride(40) * 3 - 1, 0x0F);
    const auto before = page;
    EXPECT_FALSE(darkenPage(MonoPage{page, 40, 3}, 2));
    EXPECT_EQ(page, before);
    EXPECT_FALSE(darkenPage(MonoPage{page, -4, 3}, 2));
}

}  // namespace
}  // namespace kvx::render
