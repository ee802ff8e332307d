/*
 * Converts text between UTF-8, code page 936 and native-endian UTF-16 through iconv, and replaces
 * each character that cannot be converted with a single '?' in the target encoding. Each public
 * function selects one of six thread-local Converters by its pair of encodings. Each Converter
 * owns one iconv descriptor, opened the first time its thread passes the declaration and closed
 * when that thread ends. A conversion resets the descriptor, fills a buffer that grows on demand,
 * and on a bad sequence asks skipLength how many input bytes to drop before it resumes. UTF-16
 * passes in as raw bytes, twice its unit count, and comes back through toU16.
 */
#include "platform/base/codepage.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstring>

namespace kvx::platform {

namespace {

// Naming the byte order explicitly makes iconv's UTF-16 bytes match char16_t as it lies in memory,
// which toU16 and appendQuestionMark rely on.
constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

enum class Encoding { Utf8, Cp936, Utf16 };

const char* iconvName(Encoding e) {
    switch (e) {
        case Encoding::Utf8: return "UTF-8";
        case Encoding::Cp936: return "CP936";
        case Encoding::Utf16: return kUtf16;
    }
    return "UTF-8";
}

// Width in bytes of one '?' written in the target encoding.
std::size_t unitSize(Encoding e) { return e == Encoding::Utf16 ? 2 : 1; }

// How many input bytes to drop when iconv stops at a sequence it cannot convert: the whole
// broken character, so one '?' stands for one character.
std::size_t skipLength(Encoding from, const unsigned char* in, std::size_t left) {
    switch (from) {
        case Encoding::Cp936:
            return cp936CharLength(std::string_view(reinterpret_cast<const char*>(in), left));
        case Encoding::Utf16: {
            // A lone trailing byte, from an odd byte count, is dropped as one character.
            if (left < 2) return left;
            char16_t unit;
            std::memcpy(&unit, in, 2);
            // A high surrogate followed by a low one is one character, for example a character
            // outside the BMP with no code page 936 mapping, so both units go and one '?' replaces
            // them. An unpaired surrogate drops 2 bytes.
            if (unit >= 0xD800 && unit <= 0xDBFF && left >= 4) {
                char16_t next;
                std::memcpy(&next, in + 2, 2);
                if (next >= 0xDC00 && next <= 0xDFFF) return 4;
            }
            return 2;
        }
        case Encoding::Utf8: {
            std::size_t n = 1;
            while (n < left && n < 4 && (in[n] & 0xC0) == 0x80) ++n;
            return n;
        }
    }
    return 1;
}

// iconv descriptors are not shareable between threads; each thread keeps its own.
class Converter {
public:
    Converter(Encoding from, Encoding to)
        : from_(from), to_(to), cd_(iconv_open(iconvName(to), iconvName(from))) {}
    ~Converter() {
        if (valid()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // iconv_open reports failure as (iconv_t)-1. A converter in that state returns an empty string
    // for every input.
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    std::string convert(const char* data, std::size_t size) {
        std::string out;
        if (!valid() || size == 0) return out;
        // Resets the descriptor's shift state, so that nothing left from an earlier call on this
        // thread carries into this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // Starts at four output bytes per input byte plus 8. The E2BIG branch doubles the buffer
        // whenever that is too little.
        out.resize(size * 4 + 8);
        char* in = const_cast<char*>(data);
        std::size_t inLeft = size;
        std::size_t produced = 0;
        while (inLeft > 0) {
            // Derived again on every pass, because a resize may move the buffer.
            char* outPtr = out.data() + produced;
            std::size_t outLeft = out.size() - produced;
            std::size_t rc = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
            // iconv lowers outLeft even when it stops early, so produced also counts the part
            // converted before an error.
            produced = out.size() - outLeft;
            // Any result other than -1 means iconv consumed all of the remaining input.
            if (rc != static_cast<std::size_t>(-1)) break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ or EINVAL: an unconvertible or truncated character becomes '?'.
            std::size_t skip = skipLength(from_, reinterpret_cast<const unsigned char*>(in), inLeft);
            in += skip;
            inLeft -= skip;
            appendQuestionMark(out, produced);
            // Another reset after the skip, so the next call starts from the initial state.
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(produced);
        return out;
    }

private:
    void appendQuestionMark(std::string& out, std::size_t& produced) const {
        std::size_t width = unitSize(to_);
        // Grows with 16 spare bytes, so a run of '?' does not resize for each one.
        if (out.size() < produced + width) out.resize(produced + width + 16);
        if (width == 2) {
            char16_t mark = u'?';
            std::memcpy(out.data() + produced, &mark, 2);
        } else {
            out[produced] = '?';
        }
        produced += width;
    }

    Encoding from_;
    Encoding to_;
    iconv_t cd_;
};

std::string convert(Encoding from, Encoding to, const void* data, std::size_t bytes) {
    // Each thread builds its own six descriptors on its first call and keeps them until it exits.
    thread_local Converter utf8ToGbk(Encoding::Utf8, Encoding::Cp936);
    thread_local Converter gbkToUtf8(Encoding::Cp936, Encoding::Utf8);
    thread_local Converter utf8ToWide(Encoding::Utf8, Encoding::Utf16);
    thread_local Converter wideToUtf8(Encoding::Utf16, Encoding::Utf8);
    thread_local Converter gbkToWide(Encoding::Cp936, Encoding::Utf16);
    thread_local Converter wideToGbk(Encoding::Utf16, Encoding::Cp936);
    Converter* c = nullptr;
    if (from == Encoding::Utf8 && to == Encoding::Cp936) c = &utf8ToGbk;
    if (from == Encoding::Cp936 && to == Encoding::Utf8) c = &gbkToUtf8;
    if (from == Encoding::Utf8 && to == Encoding::Utf16) c = &utf8ToWide;
    if (from == Encoding::Utf16 && to == Encoding::Utf8) c = &wideToUtf8;
    if (from == Encoding::Cp936 && to == Encoding::Utf16) c = &gbkToWide;
    if (from == Encoding::Utf16 && to == Encoding::Cp936) c = &wideToGbk;
    return c->convert(static_cast<const char*>(data), bytes);
}

std::u16string toU16(const std::string& bytes) {
    // Byte count halved: 6 bytes of output become 3 code units.
    std::u16string wide(bytes.size() / 2, u'\0');
    std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
    return wide;
}

}  // namespace

// A lead byte 0x81 to 0xFE followed by a trail byte 0x40 to 0xFE other than 0x7F makes 2 bytes.
// "\x81\x40" gives 2, while "\x81\x7F", a lone "\x81" and "A" each give 1.
std::size_t cp936CharLength(std::string_view text) {
    if (text.empty()) return 0;
    auto lead = static_cast<unsigned char>(text[0]);
    if (lead >= 0x81 && lead <= 0xFE && text.size() >= 2) {
        auto trail = static_cast<unsigned char>(text[1]);
        if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) return 2;
    }
    return 1;
}

std::string utf8ToCp936(std::string_view utf8) {
    return convert(Encoding::Utf8, Encoding::Cp936, utf8.data(), utf8.size());
}

std::string cp936ToUtf8(std::string_view cp936) {
    return convert(Encoding::Cp936, Encoding::Utf8, cp936.data(), cp936.size());
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    return toU16(convert(Encoding::Utf8, Encoding::Utf16, utf8.data(), utf8.size()));
}

// The u16 view passes as bytes, 2 for each code unit.
std::string utf16ToUtf8(std::u16string_view utf16) {
    return convert(Encoding::Utf16, Encoding::Utf8, utf16.data(), utf16.size() * 2);
}

std::u16string cp936ToUtf16(std::string_view cp936) {
    return toU16(convert(Encoding::Cp936, Encoding::Utf16, cp936.data(), cp936.size()));
}

std::string utf16ToCp936(std::u16string_view utf16) {
    return convert(Encoding::Utf16, Encoding::Cp936, utf16.data(), utf16.size() * 2);
}

}  // namespace kvx::platform
