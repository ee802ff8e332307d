// The settings UI plug-in: the Unidrv UI plug-in of both builds. The deliverables
// (src/apps/ui_plugin) bind a build profile and export the two entry points below.
#pragma once

#include "common/build_profile.h"
#include "platform/com/com.h"
#include "platform/ui/dialog_template.h"
#include "platform/unidrv/oem_ui.h"

namespace kvx::settings_ui {

inline constexpr platform::CLSID CLSID_OEMUI{0xABCE80D7, 0x9F46, 0x11D1,
                                             {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

// The module's handle: the library's dialog resources of `profile`'s build, which is what
// a sheet finds page templates through (PROPSHEETPAGEW::hInstance).
platform::HINSTANCE moduleHandleFor(const BuildProfile& profile);
// The dialog templates and strings of a build's library.
const platform::ui::Resources& uiResources(const BuildProfile& profile);

// Entry points (the library binds its profile).
platform::HRESULT DllGetClassObject(const BuildProfile& profile, const platform::CLSID& clsid,
                                    const platform::IID& iid, void** object);
platform::HRESULT DllCanUnloadNow();

}  // namespace kvx::settings_ui
