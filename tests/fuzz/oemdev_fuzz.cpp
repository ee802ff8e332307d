// Private device-mode blocks from outside (stored printer settings, job files): whatever the
// bytes, the DevMode operations read nothing past the block's own size and leave a block of
// ours with terminated texts.
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/oemdev.h"

namespace {

constexpr kvx::platform::Tracer kTracer("OEMUNI:  ");

bool terminated(const char16_t* area, std::size_t units) {
    for (std::size_t i = 0; i < units; ++i) {
        if (area[i] == u'\0') return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A private, empty machine: no message file and no user forms.
    static std::string root = "/tmp/kvx520-oemdev-fuzz-XXXXXX";
    if (mkdtemp(root.data()) != nullptr) setenv("KVX520_ROOT", root.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 12) return 0;  // every block carries its three header words
    // The block's buffer is exactly as long as the input; its size field says how much of
    // it may be read and is kept within the buffer.
    auto in = std::make_unique<std::uint8_t[]>(size);
    std::memcpy(in.get(), data, size);
    std::uint32_t claimed = 0;
    std::memcpy(&claimed, in.get(), 4);
    if (claimed > size) {
        claimed = static_cast<std::uint32_t>(size);
        std::memcpy(in.get(), &claimed, 4);
    }
    kvx::platform::DEVMODEW dm{};
    dm.dmPaperSize = static_cast<kvx::platform::SHORT>(data[size - 1]);
    dm.dmPaperWidth = 2100;
    dm.dmPaperLength = 2970;
    const kvx::OemDevContext context{kvx::usbProfile(), kvx::OemDevOwner::RenderPlugin, kTracer};
    for (kvx::platform::DWORD mode : {kvx::platform::OEMDM_DEFAULT, kvx::platform::OEMDM_CONVERT,
                                      kvx::platform::OEMDM_MERGE}) {
        kvx::OEMDEV out{};
        kvx::platform::OEMDMPARAM param{};
        param.pPublicDMIn = &dm;
        param.pPublicDMOut = &dm;
        param.pOEMDMIn = in.get();
        param.pOEMDMOut = &out;
        const auto result = kvx::OemDevMode(mode, &param, context);
        assert(result == kvx::platform::S_OK);
        (void)result;
        assert(out.dwSize == kvx::kOemDevSize && out.dwSignature == kvx::kOemSignature);
        assert(terminated(out.ContrastValue, 10) && terminated(out.UserSizeName, 31));
        assert(terminated(out.WaterMark.text, 121) && terminated(out.WaterMark.file, 261));
        assert(terminated(out.LetterHead.fontname, 33));
        for (const auto& form : out.UserForms) assert(terminated(form.name, 31));
    }
    return 0;
}
