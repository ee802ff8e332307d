// Entry of a render plug-in deliverable: binds the build profile chosen for this library
// and exports the two functions the loader looks for. Nothing else leaves the library.
#include "common/build_profile.h"
#include "render/plugin.h"

#ifndef KVX_RENDER_BUILD
#error "KVX_RENDER_BUILD names the build (Usb or Network) of this deliverable"
#endif

#define KVX_EXPORT extern "C" __attribute__((visibility("default")))

KVX_EXPORT kvx::platform::HRESULT DllGetClassObject(const kvx::platform::CLSID& clsid, const kvx::platform::IID& iid,
                                                    void** object) {
    return kvx::render::DllGetClassObject(kvx::profileFor(kvx::Build::KVX_RENDER_BUILD), clsid, iid, object);
}

KVX_EXPORT kvx::platform::HRESULT DllCanUnloadNow() { return kvx::render::DllCanUnloadNow(); }
