/*
 * Tests the INI text routines on raw byte strings. It covers reading a raw value and cooking it
 * the way the profile read returns it, leading integers that saturate, prefixes that never split a
 * double-byte character, which names and values may be written, and setValue changing only its
 * target line. Two randomised tests run over 3000 generated files each from a fixed seed, so a
 * failure repeats. One checks findRawValue against a slow line-by-line reader; the other checks
 * setValues against setValue applied in turn.
 */
#include "platform/profile/ini_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "support/hex_dump.h"

namespace kvx::platform::ini {
namespace {

using namespace std::string_literals;

// One lookup; cooked is the expected cooked value, or nullopt when the key must not be found.
struct ReadCase {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    std::optional<std::string> cooked;
};

TEST(IniText, FindsValuesAsTheProfileReadReturnsThem) {
    // Cooking trims surrounding blanks unless the value is nothing but blanks, then strips one
    // matching pair of quotes. Lookup folds ASCII case, trims blanks from names, takes the first
    // matching section and key, and treats a NUL as the end of the line's text.
    const ReadCase cases[] = {
        {"blanked key", "[PRINT]\r\nPageNum= \r\n", "PRINT", "PageNum", " "},
        {"blanks only stay", "[PRINT]\r\nPageNum=   \r\n", "PRINT", "PageNum", "   "},
        {"empty value", "[PRINT]\r\nPageNum=\r\n", "PRINT", "PageNum", ""},
        {"surrounding blanks", "[A]\r\nk=  12 \t\r\n", "A", "k", "12"},
        {"double quotes", "[A]\r\nk=\"a b\"\r\n", "A", "k", "a b"},
        {"single quotes", "[A]\r\nk= ' x ' \r\n", "A", "k", " x "},
        {"one pair only", "[A]\r\nk=\"\"q\"\"\r\n", "A", "k", "\"q\""},
        {"unmatched quote", "[A]\r\nk=\"abc\r\n", "A", "k", "\"abc"},
        {"lone quote", "[A]\r\nk=\"\r\n", "A", "k", "\""},
        {"section and key ignore case", "[FAX]\r\nPrintLog=D:\\x.MDB\r\n", "Fax", "printlog", "D:\\x.MDB"},
        {"names ignore blanks", "  [ A ]  trailing\r\n  key  =  v \r\n", " a", "KEY ", "v"},
        {"missing key", "[A]\r\nk=1\r\n", "A", "j", std::nullopt},
        {"missing section", "[A]\r\nk=1\r\n", "B", "k", std::nullopt},
        {"empty file", "", "A", "k", std::nullopt},
        {"first section only", "[A]\r\nx=1\r\n[B]\r\n[a]\r\ny=2\r\n", "A", "y", std::nullopt},
        {"first section's key", "[A]\r\nx=1\r\n[B]\r\n[a]\r\ny=2\r\n", "A", "x", "1"},
        {"first line of a key", "[A]\r\nk=1\r\nK=2\r\n", "A", "k", "1"},
        {"keys before any section", "k=0\r\n[A]\r\n", "A", "k", std::nullopt},
        {"comment lines", "[A]\r\n;k=1\r\n k=2\r\n", "A", "k", "2"},
        {"lines without =", "[A]\r\nnoequals\r\nk=3\r\n", "A", "k", "3"},
        {"value with =", "[A]\r\nk=a=b\r\n", "A", "k", "a=b"},
        {"header without ]", "[A\r\nk=4\r\n", "A", "k", "4"},
        {"LF endings", "[A]\nk=5\nj=6", "A", "j", "6"},
        {"CR endings", "[A]\rk=1\rj=7\r", "A", "j", "7"},
        {"NUL ends the line's text", "[A]\r\nk=ab\0cd\r\nj=8\r\n"s, "A", "k", "ab"},
        {"NUL line still ends", "[A]\r\n\0\0\0\r\nj=8\r\n"s, "A", "j", "8"},
        {"trail byte ] in a section name", "[\x81\x5D]\r\nk=9\r\n", "\x81\x5D", "k", "9"},
        {"trail byte ] is not the end", "[\x81\x5Dx]\r\nk=9\r\n", "\x81\x5D", "k", std::nullopt},
        {"trail bytes are not folded", "[\x81\x41]\r\nk=9\r\n", "\x81\x61", "k", std::nullopt},
        {"double-byte value", "[PRINT]\r\nPrintResult=\xB3\xC9\xB9\xA6\r\n", "print", "printresult", "\xB3\xC9\xB9\xA6"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // In the trail-byte cases, the byte after a lead byte such as 0x81 belongs to that
        // character, so 0x5D there does not close a header and 0x41 there is not folded to 0x61.
        auto raw = findRawValue(c.file, c.section, c.key);
        // ASSERT_EQ returns from the whole test on a mismatch, so the remaining cases are not run.
        ASSERT_EQ(raw.has_value(), c.cooked.has_value());
        if (raw) {
            EXPECT_EQ(std::string(cookValue(*raw)), *c.cooked);
        }
    }
}

// Reads optional blanks, one sign and decimal digits, and stops at the first other character.
// Out-of-range values clamp to INT_MAX or INT_MIN, and a blank after the sign gives 0.
TEST(IniText, LeadingIntegers) {
    struct Case {
        const char* value;
        int number;
    };
    const Case cases[] = {
        {"12abc", 12}, {"abc", 0},          {"", 0},           {" ", 0},          {"7", 7},
        {"-7", -7},    {"+5", 5},           {"  42  ", 42},    {"0x10", 0},       {"3.9", 3},
        {"- 3", 0},    {"007", 7},          {"2147483647", INT_MAX},  {"2147483648", INT_MAX},
        {"99999999999999999999", INT_MAX},  {"-2147483648", INT_MIN}, {"-99999999999", INT_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(leadingInteger(c.value), c.number) << "'" << c.value << "'";
}

TEST(IniText, PrefixNeverSplitsADoubleByteCharacter) {
    const std::string text = "a\xB3\xC9\xB9\xA6z";  // a 成 功 z
    // For each max, the longest prefix of at most max bytes that ends on a character boundary. Max
    // 2 keeps only 'a', because 2 bytes would split 0xB3 0xC9, and max 7 runs past the end and
    // gives all 6 bytes.
    const std::size_t expected[] = {0, 1, 1, 3, 3, 5, 6, 6};
    for (std::size_t max = 0; max < std::size(expected); ++max) {
        EXPECT_EQ(prefixLength(text, max), expected[max]) << max;
    }
}

TEST(IniText, WhichNamesAndValuesCanBeWritten) {
    EXPECT_TRUE(writableSectionName("PRINT"));
    EXPECT_TRUE(writableSectionName(" JobInfo "));
    EXPECT_TRUE(writableSectionName("\x81\x5D"));  // ']' only as a trail byte
    EXPECT_FALSE(writableSectionName(""));
    EXPECT_FALSE(writableSectionName("  "));
    EXPECT_FALSE(writableSectionName("A]B"));
    EXPECT_FALSE(writableSectionName("A\r\nB"));
    EXPECT_FALSE(writableSectionName("A\0B"s));
    EXPECT_FALSE(writableSectionName("A\x95"));  // "[A\x95]" would never close
    // A lone final lead byte such as 0x95 is refused, while 0x95 0x9A is a whole character and
    // 0xFF is accepted on its own.
    EXPECT_TRUE(writableSectionName("A\x95\x9A"));
    EXPECT_TRUE(writableSectionName("A\xFF"));
    EXPECT_TRUE(writableKeyName("PageNum"));
    EXPECT_FALSE(writableKeyName("a=b"));
    EXPECT_FALSE(writableKeyName("[X]"));
    EXPECT_FALSE(writableKeyName(";x"));
    EXPECT_FALSE(writableKeyName("k\n"));
    EXPECT_FALSE(writableKeyName(""));
    // Each CR and LF becomes one blank, so a value cannot start a new line or section; bytes from
    // a NUL onward are dropped.
    EXPECT_EQ(writableValue("doc\r\n[FAX]\r\nPrintLog=C:\\evil"), "doc  [FAX]  PrintLog=C:\\evil");
    EXPECT_EQ(writableValue("ab\0cd"s), "ab");
    EXPECT_EQ(writableValue(" "), " ");
}

struct WriteCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

TEST(IniText, SettingAValueTouchesNothingElse) {
    // Only the value after '=' on the first matching key line changes; the key's spelling, its
    // spacing before '=' and the line's ending stay. A new key goes after the section's last key
    // line, and a new section goes at the end with CRLF. A file that ends mid-line gets a break
    // first.
    const WriteCase cases[] = {
        {"replace in place, other lines and endings as found",
         "; shared state\r\n[PRINT]\r\nPageNum=3\r\nCopies=1\n\n[Other]\r\nPageNum=9\r\n", "print", "PAGENUM", " ",
         "; shared state\r\n[PRINT]\r\nPageNum= \r\nCopies=1\n\n[Other]\r\nPageNum=9\r\n"},
        {"key spelling and spacing kept", "[A]\r\n  Key = old value \r\nz=1", "A", "key", "new",
         "[A]\r\n  Key =new\r\nz=1"},
        {"last line without line break", "[A]\r\nk=old", "A", "k", "new", "[A]\r\nk=new"},
        {"new key after the last key line", "[A]\r\nx=1\r\n; note\r\n\r\n[B]\r\ny=2\r\n", "a", "z", "3",
         "[A]\r\nx=1\r\nz=3\r\n; note\r\n\r\n[B]\r\ny=2\r\n"},
        {"new key in an empty section", "[A]\r\n\r\n[B]\r\n", "A", "k", "v", "[A]\r\nk=v\r\n\r\n[B]\r\n"},
        {"new key after an unfinished last line", "[A]", "A", "k", "v", "[A]\r\nk=v\r\n"},
        {"new key into the first of two sections", "[A]\r\nx=1\r\n[A]\r\ny=2\r\n", "A", "y", "3",
         "[A]\r\nx=1\r\ny=3\r\n[A]\r\ny=2\r\n"},
        {"[Fax] goes into [FAX]", "[FAX]\r\nPrintLog=old\r\n", "Fax", "PrintLog", "D:\\log\\P_PLg.MDB",
         "[FAX]\r\nPrintLog=D:\\log\\P_PLg.MDB\r\n"},
        {"new section at the end", "[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n[B]\r\nk=v\r\n"},
        {"new section after an unfinished line", "[A]\nx=1", "B", "k", "v", "[A]\nx=1\r\n[B]\r\nk=v\r\n"},
        {"empty file", "", " S ", " k ", "v", "[S]\r\nk=v\r\n"},
        {"garbage kept", "\x01\x02\xFF\0bin\r\n"s, "S", "k", "v", "\x01\x02\xFF\0bin\r\n[S]\r\nk=v\r\n"s},
        {"double-byte value", "[PRINT]\r\nPrintResult=\r\n", "PRINT", "PrintResult", "\xCA\xA7\xB0\xDC",
         "[PRINT]\r\nPrintResult=\xCA\xA7\xB0\xDC\r\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared byte for byte, because the expected strings hold NULs and high bytes.
        KVX_EXPECT_BYTES_EQ(c.after, setValue(c.before, c.section, c.key, c.value));
    }
}

// Random files of section headers, key lines, comments, NULs and every kind of line break,
// made of single-byte characters.
std::string randomIniFile(std::mt19937& random) {
    // The fragments include near-misses for the reader: a header without ']', text after a header,
    // a doubled ']', an empty name, NULs before and inside lines, a key without '=', and a line
    // that is only '=' and a value.
    static const std::vector<std::string> lines{
        "[S]", " [s ]", "\t[T]", "[T", "[S]x", "k=v", " K = w ", "k", ";k=c", "k=\0x"s, "\0[S]"s, "j=1",
        "J =  2 ", "[U]]", "=novalue", "", "  ", "k=\"q\"", "[]", "junk"};
    // '\n\r' is two breaks, LF then CR, which makes an empty line between its neighbours.
    static const std::vector<std::string> breaks{"\r\n", "\n", "\r", "\n\r"};
    std::string file;
    const int count = static_cast<int>(random() % 24);
    for (int i = 0; i < count; ++i) {
        file += lines[random() % lines.size()];
        // The last line gets a break only half the time, so files ending mid-line are covered.
        if (i + 1 < count || random() % 2) file += breaks[random() % breaks.size()];
    }
    return file;
}

// Only A to Z are folded; every other byte passes through unchanged.
std::string foldedText(std::string text) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

// Blanks here are space and tab only.
std::string blanksTrimmed(std::string text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.erase(0, 1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

// The value as the rules of the file find it, read the slow way.
std::optional<std::string> referenceRawValue(const std::string& file, const std::string& section, const std::string& key) {
    bool inSection = false;
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t end = file.find_first_of("\r\n", start);
        if (end == std::string::npos) end = file.size();
        std::string text = file.substr(start, end - start);
        // A CR LF pair is one break; a lone CR or LF is one break, so the LF of '\n\r' and its CR
        // each end a line.
        start = end + (file.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        // find gives npos when there is no NUL, and substr then keeps the whole line.
        text = text.substr(0, text.find('\0'));
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.erase(0, 1);
        // Leading blanks go before the ';' check, so a line like ' ;x' is a comment too.
        if (text.empty() || text[0] == ';') continue;
        if (text[0] == '[') {
            // Any header after the wanted section ends the search, even one naming the same
            // section again, so only the first matching section counts.
            if (inSection) return std::nullopt;
            // When there is no ']', npos - 1 makes substr take the rest, so '[T' names 'T'; '[U]]'
            // names 'U', so section 'U]' never matches.
            const std::string name = blanksTrimmed(text.substr(1, text.find(']') - 1));
            inSection = foldedText(name) == foldedText(blanksTrimmed(section));
            continue;
        }
        const std::size_t equals = text.find('=');
        if (!inSection || equals == std::string::npos) continue;
        // The raw value is everything after the first '=', untrimmed; cooking is not part of it.
        if (foldedText(blanksTrimmed(text.substr(0, equals))) == foldedText(blanksTrimmed(key))) return text.substr(equals + 1);
    }
    return std::nullopt;
}

TEST(IniText, FindsWhatTheRulesFindInRandomFiles) {
    std::mt19937 random(4242);
    // The fixed seed makes every run draw the same 3000 files.
    for (int round = 0; round < 3000; ++round) {
        const std::string file = randomIniFile(random);
        for (const char* section : {"S", "s", "T", "U]", "V"}) {
            // The empty key matches lines such as '=novalue', whose trimmed key is empty.
            for (const char* key : {"k", "K", "j", ""}) {
                const auto found = findRawValue(file, section, key);
                EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, referenceRawValue(file, section, key))
                    << "[" << section << "] " << key << " in " << testing::PrintToString(file);
            }
        }
    }
}

// Setting several values at once leaves the bytes that setting them one after the other does.
TEST(IniText, SettingManyValuesIsSettingThemInTurn) {
    std::mt19937 random(99);
    const std::vector<std::string> keys{"k", "K", "j", " new ", "other"};
    for (int round = 0; round < 3000; ++round) {
        const std::string file = randomIniFile(random);
        const std::string section = std::vector<std::string>{"S", "s", "T", "V"}[random() % 4];
        std::vector<std::pair<std::string, std::string>> entries;
        const int count = static_cast<int>(random() % 5);
        // Keys repeat, differ only in case or carry blanks, so later entries can overwrite lines
        // that earlier ones made or changed.
        for (int i = 0; i < count; ++i) entries.emplace_back(keys[random() % keys.size()], "value" + std::to_string(i));
        std::string inTurn = file;
        // Feeding each entry the previous result is the reference the batched call must match byte
        // for byte.
        for (const auto& [key, value] : entries) inTurn = setValue(inTurn, section, key, value);
        EXPECT_EQ(setValues(file, section, entries), inTurn) << "[" << section << "] in " << testing::PrintToString(file);
    }
}

}  // namespace
}  // namespace kvx::platform::ini
