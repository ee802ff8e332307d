#include "platform/base/codepage.h"

#include <gtest/gtest.h>

#include "support/hex_dump.h"

namespace kvx::platform {
namespace {

struct Sample {
    const char* utf8;
    const char* cp936;
    std::u16string utf16;
};

// Code page 936 bytes as the platform's own converter gives them (checked with iconv).
const Sample kSamples[] = {
    {"成功", "\xB3\xC9\xB9\xA6", u"\u6210\u529F"},
    {"停止", "\xCD\xA3\xD6\xB9", u"\u505C\u6B62"},
    {"失败", "\xCA\xA7\xB0\xDC", u"\u5931\u8D25"},
    {"打印机就绪", "\xB4\xF2\xD3\xA1\xBB\xFA\xBE\xCD\xD0\xF7", u"\u6253\u5370\u673A\u5C31\u7EEA"},
    {"A4 纸", "A4 \xD6\xBD", u"A4 \u7EB8"},
    {"", "", u""},
};

TEST(CodePage, ConvertsBothWaysWithTheExactBytes) {
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(s.utf8);
        KVX_EXPECT_BYTES_EQ(s.cp936, utf8ToCp936(s.utf8));
        KVX_EXPECT_BYTES_EQ(s.utf8, cp936ToUtf8(s.cp936));
        EXPECT_EQ(utf8ToUtf16(s.utf8), s.utf16);
        EXPECT_EQ(utf16ToUtf8(s.utf16), s.utf8);
        EXPECT_EQ(cp936ToUtf16(s.cp936), s.utf16);
        KVX_EXPECT_BYTES_EQ(s.cp936, utf16ToCp936(s.utf16));
    }
}

TEST(CodePage, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    // U+1F600 has no code page 936 form; one '?' stands for the whole character.
    EXPECT_EQ(utf8ToCp936("a\xF0\x9F\x98\x80" "b"), "a?b");
    EXPECT_EQ(utf16ToCp936(u"a\U0001F600b"), "a?b");
    // 0xFF is no character of the code page; a lead byte cut off at the end is none either.
    EXPECT_EQ(cp936ToUtf8("a\xFF" "b"), "a?b");
    EXPECT_EQ(cp936ToUtf8("ab\xB3"), "ab?");
    EXPECT_EQ(cp936ToUtf16("a\xFF"), u"a?");
    // Broken UTF-8 input.
    EXPECT_EQ(utf8ToCp936("x\xE6\x88"), "x?");
    EXPECT_EQ(utf8ToUtf16("\x80z"), u"?z");
    // A lone surrogate.
    std::u16string lone = u"q";
    lone += static_cast<char16_t>(0xD800);
    EXPECT_EQ(utf16ToUtf8(lone), "q?");
}

TEST(CodePage, SupplementaryCharactersUseSurrogatePairs) {
    std::u16string wide = utf8ToUtf16("\xF0\x9F\x98\x80");
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(wide[0], 0xD83D);
    EXPECT_EQ(wide[1], 0xDE00);
}

TEST(CodePage, LongTextsConvertWhole) {
    std::string utf8;
    std::string cp936;
    for (int i = 0; i < 20000; ++i) {
        utf8 += "成功a";
        cp936 += "\xB3\xC9\xB9\xA6" "a";
    }
    EXPECT_TRUE(utf8ToCp936(utf8) == cp936);
    EXPECT_TRUE(cp936ToUtf8(cp936) == utf8);
}

TEST(CodePage, CharacterLengthNeverSplitsADoubleByteCharacter) {
    struct Case {
        std::string_view text;
        std::size_t length;
    };
    const Case cases[] = {
        {"", 0},           {"a", 1},           {"\xB3\xC9", 2},   {"\x81\x5D", 2},  // trail byte ']'
        {"\x81\x7F", 1},   {"\x81", 1},        {"\x80", 1},       {"\xFF\x40", 1},
        {"\xB3\x30", 1},   {"\xFE\xFE", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp936CharLength(c.text), c.length) << kvx::test::hexDump(c.text);
    }
}

}  // namespace
}  // namespace kvx::platform
