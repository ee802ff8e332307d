// The private settings block: defaults, validation, conversion and the DevMode entry that
// both plug-ins expose to Unidrv.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/build_profile.h"
#include "common/oemdev_layout.h"
#include "platform/base/trace.h"
#include "platform/com/com.h"
#include "platform/unidrv/oem_uni.h"

namespace kvx {

// Which plug-in's copy of the default routine runs: the two differ in `Brightness`, in
// whether the watermark's `placement` is reset, and in the driver environment whose message
// file names the user-defined size.
enum class OemDevOwner { RenderPlugin, SettingsUi };

struct OemDevContext {
    const BuildProfile& profile;
    OemDevOwner owner;
    const platform::Tracer& tracer;
};

struct OverlayColor {
    const char* name;
    std::uint32_t color;  // 0x00BBGGRR
};
extern const std::array<OverlayColor, 16> kOverlayColors;
inline constexpr int kLetterHeadDefaultColor = 0;
inline constexpr int kWaterMarkDefaultColor = 7;

// Writes size, signature and version.
void writeOemDevHeader(OEMDEV& block);

// True when `dwSize` is at least the block size and the signature is ours; writes the
// debug message otherwise. Never changes the block.
bool validateOemDev(const void* block, const platform::Tracer& tracer);

// The default routine. `in` (may be null) is read only within its own `dwSize`; fields it
// does not cover take their defaults. Without `in`, the defaults are written and the user
// forms of the print server behind `printer` are enumerated.
void SetDefault_OemDev(void* out, const void* in, platform::HANDLE printer, const OemDevContext& context);

// Copies a block of our signature into `out` (at most the smaller size), then runs the
// default routine with it, or with no input when the signature is foreign.
bool ConvertOEMDevmode(const void* in, void* out, platform::HANDLE printer, const OemDevContext& context);

// Enumerates the user forms of the server into `UserForms` 0..4, the paper table rows
// 25 + k and `UserFormCount`, then sets entry 5 to the user-defined size.
void RefreshUserForms(OEMDEV& block, platform::HANDLE printer);

// Display name of the user-defined size from the message file, at most 30 characters.
std::u16string userDefinedSizeName(const BuildProfile& profile, OemDevOwner owner);

// Sets the public paper width and length from the paper table row of its paper form when
// either differs. A paper that resolves to the user-defined size keeps its own size.
void syncPublicPaper(platform::DEVMODEW& devmode, const platform::Tracer& tracer);

// The DevMode operation (modes OEMDM_SIZE … OEMDM_MERGE).
platform::HRESULT OemDevMode(platform::DWORD mode, platform::OEMDMPARAM* param, const OemDevContext& context);

}  // namespace kvx
