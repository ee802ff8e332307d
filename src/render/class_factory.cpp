// The server's entry points and its class factory.
#include <new>

#include "render/ioem_uni.h"
#include "render/plugin.h"
#include "render/render_trace.h"

namespace kvx::render {

using namespace platform;

// A function-local static, made on first use; LockServer changes its lock count and
// DllCanUnloadNow reads it.
ServerCounts& serverCounts() {
    static ServerCounts counts;
    return counts;
}

// IUnknown and IClassFactory are both answered with the same pointer; any other interface leaves
// `*object` null.
HRESULT IOemCF::QueryInterface(const IID& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    kTrace.verbose("IOemCF::QueryInterface %s not supported.\r\n", guidToString(iid).c_str());
    return E_NOINTERFACE;
}

ULONG IOemCF::AddRef() { return ++refs_; }

// The count is read into a local before `delete this`, since no member may be touched afterwards.
ULONG IOemCF::Release() {
    const ULONG left = --refs_;
    if (left == 0) delete this;  // a COM object owns itself
    return left;
}

// Aggregation is refused. The new plugin is handed out through QueryInterface, and the creation
// reference is then dropped, so the caller's reference is the one that remains.
HRESULT IOemCF::CreateInstance(IUnknown* outer, const IID& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* plugin = new (std::nothrow) IOemUni(profile_);
    if (plugin == nullptr) return E_OUTOFMEMORY;
    const HRESULT result = plugin->QueryInterface(iid, object);
    plugin->Release();  // the creation reference
    return result;
}

// Each lock raises the server's lock count and each unlock lowers it; DllCanUnloadNow refuses
// while the count is not zero.
HRESULT IOemCF::LockServer(BOOL lock) {
    if (lock) {
        ++serverCounts().locks;
    } else {
        --serverCounts().locks;
    }
    return S_OK;
}

HRESULT DllGetClassObject(const BuildProfile& profile, const CLSID& clsid, const IID& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Only CLSID_OEMRENDER is served.
    if (!(clsid == CLSID_OEMRENDER)) return CLASS_E_CLASSNOTAVAILABLE;
    kTrace.verbose("DllGetClassObject:\tCreate class factory.\r\n");
    auto* factory = new (std::nothrow) IOemCF(profile);
    if (factory == nullptr) return E_OUTOFMEMORY;
    const HRESULT result = factory->QueryInterface(iid, object);
    factory->Release();  // the creation reference
    return result;
}

// S_OK only when both the component count and the lock count are zero; otherwise S_FALSE.
HRESULT DllCanUnloadNow() {
    kTrace.verbose("DllCanUnloadNow entered.\r\n");
    const auto& counts = serverCounts();
    return counts.components.load() == 0 && counts.locks.load() == 0 ? S_OK : S_FALSE;
}

}  // namespace kvx::render
