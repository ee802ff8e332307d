// Entry of a settings UI plug-in deliverable: binds the build profile of this library,
// remembers the module at load and exports the two functions the loader looks for.
#include "common/build_profile.h"
#include "settings_ui/settings_ui.h"
#include "settings_ui/ui_state.h"

#ifndef KVX_UI_BUILD
#error "KVX_UI_BUILD names the build (Usb or Network) of this deliverable"
#endif

#define KVX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const kvx::BuildProfile& profile() { return kvx::profileFor(kvx::Build::KVX_UI_BUILD); }

// Process attach: only the module handle is remembered.
[[maybe_unused]] const bool attached = [] {
    kvx::settings_ui::attachProcess(profile(), kvx::settings_ui::moduleHandleFor(profile()));
    return true;
}();

}  // namespace

KVX_EXPORT kvx::platform::HRESULT DllGetClassObject(const kvx::platform::CLSID& clsid, const kvx::platform::IID& iid,
                                                    void** object) {
    return kvx::settings_ui::DllGetClassObject(profile(), clsid, iid, object);
}

KVX_EXPORT kvx::platform::HRESULT DllCanUnloadNow() { return kvx::settings_ui::DllCanUnloadNow(); }
