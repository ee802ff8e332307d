// An in-process server: a loaded plug-in library and its two exported entry points.
//
// `load` opens a shared library by host path and resolves "DllGetClassObject" and
// "DllCanUnloadNow"; the library stays loaded for the lifetime of the object. A server can
// also be made from entry points already linked into the process (tests, benchmarks).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/com/com.h"

namespace kvx::platform {

class InProcServer {
public:
    // The library, or nullopt with a readable reason in `error`.
    static std::optional<InProcServer> load(const std::filesystem::path& library, std::string* error);
    static InProcServer fromEntryPoints(DllGetClassObjectFn getClassObject, DllCanUnloadNowFn canUnloadNow);

    HRESULT getClassObject(const CLSID& clsid, const IID& iid, void** object) const;
    HRESULT canUnloadNow() const;

    // Which step of making an object failed.
    enum class CreateStep { None, ClassObject, Instance };
    // A new object of class `clsid` with interface `iid` from the class's factory, as a host
    // makes its plug-in; nullptr with the step that failed in `failed`.
    void* createObject(const CLSID& clsid, const IID& iid, CreateStep* failed) const;

    // Whether the server came from a library file (false for linked-in entry points).
    bool isLibrary() const { return static_cast<bool>(library_); }

private:
    struct LibraryCloser {
        void operator()(void* handle) const;
    };

    InProcServer(std::unique_ptr<void, LibraryCloser> library, DllGetClassObjectFn getClassObject,
                 DllCanUnloadNowFn canUnloadNow);

    std::unique_ptr<void, LibraryCloser> library_;
    DllGetClassObjectFn getClassObject_ = nullptr;
    DllCanUnloadNowFn canUnloadNow_ = nullptr;
};

}  // namespace kvx::platform
