// The render plug-in linked into the test process, served in-process to the Unidrv host as the
// USB deliverable would be once loaded: its class factory bound to the USB build profile.
#pragma once

#include "common/build_profile.h"
#include "platform/com/inproc_server.h"
#include "render/plugin.h"

namespace kvx::test {

inline platform::HRESULT usbGetClassObject(const platform::CLSID& clsid, const platform::IID& iid, void** object) {
    return render::DllGetClassObject(usbProfile(), clsid, iid, object);
}

inline platform::HRESULT usbCanUnloadNow() { return render::DllCanUnloadNow(); }

inline platform::InProcServer usbRenderServer() {
    return platform::InProcServer::fromEntryPoints(&usbGetClassObject, &usbCanUnloadNow);
}

}  // namespace kvx::test
