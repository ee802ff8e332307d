// JBIG-KIT drives the coding; its header has no C++ linkage guard.
extern "C" {
#include <jbig.h>
}

#include <algorithm>
#include <fstream>
#include <memory>
#include <new>

#include "platform/base/trace.h"
#include "platform/fs/paths.h"
#include "render/coding/plane_coder.h"
#include "render/coding/plane_coding.h"

namespace kvx::render {
namespace {

constexpr std::size_t kJbigHeaderSize = 20;

struct EncoderFree {
    void operator()(jbg_enc_state* state) const {
        jbg_enc_free(state);
        delete state;
    }
};

// JBIG-KIT aborts the process when it cannot allocate. Before coding we make sure the
// memory it will want (its stripe tables and, at worst, coded data as large as the plane)
// can be had, so a page fails on its own instead of ending the rendering process.
bool encoderMemoryAvailable(std::size_t planeBytes) {
    std::size_t wanted = planeBytes + planeBytes / 4 + (1u << 20);
    std::unique_ptr<std::uint8_t[]> probe(new (std::nothrow) std::uint8_t[wanted]);
    return probe != nullptr;
}

template <class Out>
bool encode(std::span<std::uint8_t> rows, std::uint32_t width, std::uint32_t height, Out& out) {
    std::uint32_t codedWidth = planeStride(width) * 8;
    std::size_t planeBytes = std::size_t{planeStride(width)} * height;
    if (width == 0 || height == 0 || rows.size() < planeBytes) return false;
    if (chosenPlaneCoder() == PlaneCoder::Fast) {
        auto write = [](const std::uint8_t* start, std::size_t len, void* target) {
            static_cast<Out*>(target)->append(start, len);
        };
        return codeWithFastCoder(rows, width, height, write, &out);
    }
    if (!encoderMemoryAvailable(planeBytes)) return false;

    unsigned char* planes[1] = {rows.data()};
    auto sink = [](unsigned char* start, std::size_t len, void* target) {
        static_cast<Out*>(target)->append(start, len);
    };
    std::unique_ptr<jbg_enc_state, EncoderFree> encoder(new jbg_enc_state{});
    jbg_enc_init(encoder.get(), codedWidth, height, 1, planes, sink, &out);
    jbg_enc_out(encoder.get());
    return true;
}

// The callbacks run inside JBIG-KIT's C code: nothing may be thrown through it.
struct VectorOut {
    std::vector<std::uint8_t> bytes;
    bool failed = false;
    void append(const unsigned char* start, std::size_t len) noexcept {
        try {
            bytes.insert(bytes.end(), start, start + len);
        } catch (...) {
            failed = true;
        }
    }
};

struct FileOut {
    std::ofstream file;
    bool failed = false;
    void append(const unsigned char* start, std::size_t len) noexcept {
        try {
            file.write(reinterpret_cast<const char*>(start), static_cast<std::streamsize>(len));
        } catch (...) {
            failed = true;
        }
    }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> codeJbig(std::span<std::uint8_t> rows, std::uint32_t width,
                                                  std::uint32_t height) {
    VectorOut out;
    if (!encode(rows, width, height, out) || out.failed) return std::nullopt;
    return std::move(out.bytes);
}

CodeStatus codeJbigFile(std::string_view windowsPath, std::span<std::uint8_t> rows, std::uint32_t width,
                        std::uint32_t height) {
    if (width == 0 || height == 0 || rows.size() < std::size_t{planeStride(width)} * height) {
        return CodeStatus::BadSize;
    }
    FileOut out;
    out.file.open(platform::hostPath(windowsPath), std::ios::binary | std::ios::trunc);
    if (!out.file) {
        platform::tracef(platform::kTraceLevelError, "not found (%.*s)", static_cast<int>(windowsPath.size()),
                         windowsPath.data());
        return CodeStatus::FileNotCreated;
    }
    if (!encode(rows, width, height, out)) return CodeStatus::NoMemory;
    out.file.close();
    return out.file && !out.failed ? CodeStatus::Ok : CodeStatus::WriteFailed;
}

std::vector<std::uint8_t> blankJbigPlane(std::uint32_t width, std::uint32_t height) {
    std::uint32_t codedWidth = planeStride(width) * 8;
    // The encoder's default stripe height: about 35 stripes, at most 128 lines, at least 2.
    std::uint32_t l0 = std::clamp<std::uint32_t>(height / 35, 2, 128);
    std::uint32_t stripes = height == 0 ? 0 : (height + l0 - 1) / l0;
    std::vector<std::uint8_t> bytes(kJbigHeaderSize, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    bytes[2] = 1;  // one plane
    put32(4, codedWidth);
    put32(8, height);
    put32(12, l0);
    bytes[16] = 8;                                  // MX
    bytes[18] = JBG_ILEAVE | JBG_SMID;              // order
    bytes[19] = JBG_TPDON | JBG_TPBON | JBG_DPON;   // options
    for (std::uint32_t s = 0; s < stripes; ++s) {
        bytes.push_back(0xFF);
        bytes.push_back(0x02);
    }
    return bytes;
}

}  // namespace kvx::render
