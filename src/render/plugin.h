// The render plug-in as an in-process server: the class it serves and its two entry
// points. A deliverable's entry binds a build profile and exports these under the names
// the loader looks for.
#pragma once

#include "common/build_profile.h"
#include "platform/com/com.h"

namespace kvx::render {

inline constexpr platform::CLSID CLSID_OEMRENDER{0x6D6ABF26, 0x9F38, 0x11D1,
                                                 {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

platform::HRESULT DllGetClassObject(const BuildProfile& profile, const platform::CLSID& clsid,
                                    const platform::IID& iid, void** object);
platform::HRESULT DllCanUnloadNow();

}  // namespace kvx::render
