// The DevMode operation: size, defaults, conversion and merge of the private block, and
// the paper sync of the public device mode.
#include <algorithm>
#include <cstring>

#include "common/oemdev.h"
#include "common/paper_table.h"
#include "platform/base/last_error.h"

namespace kvx {
namespace {

// Size and signature are copied out with memcpy at OEMDEV's own offsets, so the caller's buffer
// needs no particular alignment.
struct Header {
    std::uint32_t size;
    std::uint32_t signature;
};

// Every block carries at least the three header words.
Header readHeader(const void* block) {
    Header header{};
    std::memcpy(&header.size, static_cast<const std::byte*>(block) + offsetof(OEMDEV, dwSize), 4);
    std::memcpy(&header.signature, static_cast<const std::byte*>(block) + offsetof(OEMDEV, dwSignature), 4);
    return header;
}

// A null public device mode leaves nothing to sync, so callers can pass an optional pointer
// straight through.
void syncIfPresent(platform::DEVMODEW* devmode, const platform::Tracer& tracer) {
    if (devmode != nullptr) syncPublicPaper(*devmode, tracer);
}

}  // namespace

// Only the header is stamped; every setting after it keeps whatever the buffer already held.
void writeOemDevHeader(OEMDEV& block) {
    block.dwSize = kOemDevSize;
    block.dwSignature = kOemSignature;
    block.dwVersion = kOemVersion;
}

// Only the header is checked. A block at least as long as ours with our signature passes, so a
// longer block also passes. A null or failing block is traced as an error before the result is
// returned.
bool validateOemDev(const void* block, const platform::Tracer& tracer) {
    bool valid = false;
    if (block != nullptr) {
        const auto header = readHeader(block);
        valid = header.size >= kOemDevSize && header.signature == kOemSignature;
    }
    if (!valid) tracer.error("Dump(POEMDEV) unknown private OEM DEVMODE.\r\n");
    return valid;
}

// A matching input lends its overlapping prefix to out, then the header is restamped and
// SetDefault_OemDev gets the copied input as its source. When the signatures differ the source is
// null. Returns false only for a null argument.
bool ConvertOEMDevmode(const void* in, void* out, platform::HANDLE printer, const OemDevContext& context) {
    if (in == nullptr || out == nullptr) {
        context.tracer.error("ConvertOEMDevmode() invalid parameters.\r\n");
        return false;
    }
    const void* source = nullptr;
    const auto inHeader = readHeader(in);
    const auto outHeader = readHeader(out);
    if (inHeader.signature == outHeader.signature) {
        validateOemDev(in, context.tracer);
        // The output buffer is never larger than our block, whatever its header claims.
        const std::size_t count = std::min({inHeader.size, outHeader.size, kOemDevSize});
        // memmove, since in and out may be the same buffer. Example: a 1000-byte input into an
        // output whose header says 2408 copies 1000 bytes.
        std::memmove(out, in, count);
        source = in;
    }
    auto& block = *static_cast<OEMDEV*>(out);
    // Restamped after the copy, so a shorter input still leaves out carrying the current size and
    // version.
    writeOemDevHeader(block);
    SetDefault_OemDev(out, source, printer, context);
    return true;
}

void syncPublicPaper(platform::DEVMODEW& devmode, const platform::Tracer& tracer) {
    // The row is found by form code first and by exact size otherwise.
    const int index = paperIndexOf(devmode.dmPaperSize, devmode.dmPaperWidth, devmode.dmPaperLength, tracer);
    // The user-defined size is whatever the user entered; its table row is only nominal.
    if (index == kUserDefinedPaperIndex) return;
    const auto row = paperRow(index);
    // Example: an A4 form (code 9) holding 2099 by 2969 maps to row 0 and becomes 2100 by 2970.
    if (devmode.dmPaperWidth != row.width || devmode.dmPaperLength != row.length) {
        devmode.dmPaperWidth = static_cast<platform::SHORT>(row.width);
        devmode.dmPaperLength = static_cast<platform::SHORT>(row.length);
    }
}

// A null param or a mode outside OEMDM_SIZE to OEMDM_MERGE fails with E_FAIL and
// ERROR_INVALID_PARAMETER; every accepted mode returns S_OK, whatever its steps report.
platform::HRESULT OemDevMode(platform::DWORD mode, platform::OEMDMPARAM* param, const OemDevContext& context) {
    using namespace platform;
    if (param == nullptr || mode < OEMDM_SIZE || mode > OEMDM_MERGE) {
        context.tracer.error("DevMode() ERROR_INVALID_PARAMETER.\r\n");
        tracef(kTraceLevelError, "%s\tdwMode = %d, pOemDMParam = %#lx.\r\n", context.tracer.prefix(),
               static_cast<int>(mode), static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(param)));
        setLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
    auto* out = static_cast<OEMDEV*>(param->pOEMDMOut);
    switch (mode) {
    case OEMDM_SIZE:
        // The size the caller is told to allocate for the private block.
        param->cbBufSize = kOemDevSize;
        break;
    case OEMDM_DEFAULT:
        if (out != nullptr) writeOemDevHeader(*out);
        syncIfPresent(param->pPublicDMOut, context.tracer);
        SetDefault_OemDev(out, param->pOEMDMIn, param->hPrinter, context);
        // Collate is cleared in both public device modes after the private defaults are set.
        if (param->pPublicDMOut != nullptr) param->pPublicDMOut->dmCollate = 0;
        if (param->pPublicDMIn != nullptr) param->pPublicDMIn->dmCollate = 0;
        if (out != nullptr) validateOemDev(out, context.tracer);
        break;
    case OEMDM_CONVERT:
    case OEMDM_MERGE:
        ConvertOEMDevmode(param->pOEMDMIn, out, param->hPrinter, context);
        syncIfPresent(param->pPublicDMOut, context.tracer);
        // Merge shares the convert path, then stamps the header once more.
        if (mode == OEMDM_MERGE && out != nullptr) writeOemDevHeader(*out);
        break;
    }
    return S_OK;
}

}  // namespace kvx
