/*
 * Wraps a plug-in's two entry points together with the library handle that keeps them callable.
 * load opens the library and resolves both exports, failing with a reason unless both are found;
 * the handle's deleter closes the library when the server goes. createObject follows a host's
 * sequence. It asks getClassObject for the class factory and calls CreateInstance with no outer
 * object. It then releases the factory and reports which step failed. Servers made by
 * fromEntryPoints hold no handle and close nothing.
 */
#include "platform/com/inproc_server.h"

#include <dlfcn.h>

#include <utility>

namespace kvx::platform {

void InProcServer::LibraryCloser::operator()(void* handle) const {
    if (handle != nullptr) dlclose(handle);
}

InProcServer::InProcServer(std::unique_ptr<void, LibraryCloser> library, DllGetClassObjectFn getClassObject,
                           DllCanUnloadNowFn canUnloadNow)
    : library_(std::move(library)), getClassObject_(getClassObject), canUnloadNow_(canUnloadNow) {}

std::optional<InProcServer> InProcServer::load(const std::filesystem::path& library, std::string* error) {
    // RTLD_LOCAL keeps the plug-in's own symbols out of the host's namespace, as a DLL's are.
    std::unique_ptr<void, LibraryCloser> handle(dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!handle) {
        if (error != nullptr) {
            // dlerror gives the text of the latest loader failure; if it gives none, the message
            // names the path instead.
            const char* reason = dlerror();
            *error = reason != nullptr ? reason : "cannot load " + library.string();
        }
        return std::nullopt;
    }
    auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle.get(), "DllGetClassObject"));
    auto canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(dlsym(handle.get(), "DllCanUnloadNow"));
    // Returning here destroys handle, which closes the library that was just opened.
    if (getClassObject == nullptr || canUnloadNow == nullptr) {
        if (error != nullptr) *error = library.string() + " does not export DllGetClassObject and DllCanUnloadNow";
        return std::nullopt;
    }
    return InProcServer(std::move(handle), getClassObject, canUnloadNow);
}

InProcServer InProcServer::fromEntryPoints(DllGetClassObjectFn getClassObject, DllCanUnloadNowFn canUnloadNow) {
    return InProcServer(nullptr, getClassObject, canUnloadNow);
}

HRESULT InProcServer::getClassObject(const CLSID& clsid, const IID& iid, void** object) const {
    // Only a server built from a null entry point reaches this, and it answers E_FAIL.
    if (getClassObject_ == nullptr) return E_FAIL;
    return getClassObject_(clsid, iid, object);
}

void* InProcServer::createObject(const CLSID& clsid, const IID& iid, CreateStep* failed) const {
    *failed = CreateStep::None;
    void* factoryObject = nullptr;
    // The class object is always asked for as IClassFactory; the caller's iid reaches only
    // CreateInstance.
    HRESULT hr = getClassObject(clsid, IID_IClassFactory, &factoryObject);
    if (FAILED(hr) || factoryObject == nullptr) {
        *failed = CreateStep::ClassObject;
        return nullptr;
    }
    auto* factory = static_cast<IClassFactory*>(factoryObject);
    void* object = nullptr;
    hr = factory->CreateInstance(nullptr, iid, &object);
    // The factory reference from getClassObject is released whether or not CreateInstance
    // succeeded, so neither path keeps it.
    factory->Release();
    if (FAILED(hr) || object == nullptr) {
        *failed = CreateStep::Instance;
        return nullptr;
    }
    return object;
}

HRESULT InProcServer::canUnloadNow() const {
    // A server with no DllCanUnloadNow reports S_OK, meaning it may be unloaded.
    if (canUnloadNow_ == nullptr) return S_OK;
    return canUnloadNow_();
}

}  // namespace kvx::platform
