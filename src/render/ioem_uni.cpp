// IPrintOemUni of the render plug-in.
#include "render/ioem_uni.h"

#include <cstring>
#include <string_view>

#include "common/oemdev.h"
#include "platform/base/last_error.h"
#include "render/oem_pdev.h"
#include "render/render_trace.h"

namespace kvx::render {

using namespace platform;

namespace {

// Names for which GetImplementedMethod answers S_OK. Matching is exact and case-sensitive, so a
// name left out of this list gets S_FALSE even when a method of that name exists below.
constexpr std::string_view kImplementedMethods[] = {
    "CommandCallback", "Compression",      "DisableDriver",     "DisablePDEV", "DriverDMS",
    "DevMode",         "DownloadFontHeader", "DownloadCharGlyph", "EnableDriver", "EnablePDEV",
    "FilterGraphics",  "GetInfo",          "HalftonePattern",   "ImageProcessing", "MemoryUsage",
    "OutputCharStr",   "ResetPDEV",        "SendFontCmd",       "TextOutAsBitmap", "TTDownloadMethod",
    "TTYGetInfo",
};

// Shared body of the stubbed methods: it traces the entry with the method's name, then returns
// E_NOTIMPL.
HRESULT notImplemented(const char* method) {
    kTrace.verbose("IOemUni::%s() entry.\r\n", method);
    return E_NOTIMPL;
}

}  // namespace

// Adds this object to the process-wide component count. The destructor takes it off again, so the
// count falls only when Release deletes the object.
IOemUni::IOemUni(const BuildProfile& profile) : profile_(profile) { ++serverCounts().components; }

IOemUni::~IOemUni() {
    // Drops any driver interfaces still held before the object leaves the count.
    releaseHelper();
    --serverCounts().components;
}

void IOemUni::releaseHelper() {
    if (helper_ != nullptr) {
        helper_->Release();
        helper_ = nullptr;
    }
    if (pageTrouble_ != nullptr) {
        pageTrouble_->Release();
        pageTrouble_ = nullptr;
    }
}

// On success the interface pointer comes back with one reference added, which the caller must
// Release. For an unknown IID it sets *object to null and adds no reference.
HRESULT IOemUni::QueryInterface(const IID& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown) {
        *object = static_cast<IUnknown*>(this);
        kTrace.verbose("IOemUni::QueryInterface IUnknown.\r\n");
    } else if (iid == IID_IPrintOemUni) {
        *object = static_cast<IPrintOemUni*>(this);
        kTrace.verbose("IOemUni::QueryInterface IPrintOemUni.\r\n");
    } else {
        *object = nullptr;
        kTrace.verbose("IOemUni::QueryInterface %s not supported.\r\n", guidToString(iid).c_str());
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG IOemUni::AddRef() { return ++refs_; }

ULONG IOemUni::Release() {
    // Uses the value returned by the atomic decrement rather than reading refs_ again. Two threads
    // releasing at once therefore see different counts, and only one of them deletes.
    const ULONG left = --refs_;
    if (left == 0) delete this;  // a COM object owns itself
    return left;
}

// For example, OEMGI_GETVERSION with size 4 copies kOemVersion and sets *needed to 4. With size 2
// it still sets *needed to 4, sets ERROR_INSUFFICIENT_BUFFER and returns E_FAIL.
HRESULT IOemUni::GetInfo(DWORD mode, PVOID buffer, DWORD size, DWORD* needed) {
    const bool knownMode = mode == OEMGI_GETSIGNATURE || mode == OEMGI_GETVERSION || mode == OEMGI_GETPUBLISHERINFO;
    if (needed == nullptr || !knownMode) {
        kTrace.verbose("IOemUni::GetInfo() exit pcbNeeded is NULL! ERROR_INVALID_PARAMETER.\r\n");
        setLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
    // Publisher info reports 8 bytes needed and returns E_FAIL without touching the buffer.
    if (mode == OEMGI_GETPUBLISHERINFO) {
        *needed = 8;
        return E_FAIL;
    }
    *needed = sizeof(DWORD);
    if (buffer == nullptr || size < sizeof(DWORD)) {
        kTrace.verbose("IOemUni::GetInfo() exit insufficient buffer!\r\n");
        setLastError(ERROR_INSUFFICIENT_BUFFER);
        return E_FAIL;
    }
    const DWORD value = mode == OEMGI_GETSIGNATURE ? kOemSignature : kOemVersion;
    // memcpy writes the DWORD without assuming the caller's buffer is aligned for one.
    std::memcpy(buffer, &value, sizeof value);
    return S_OK;
}

HRESULT IOemUni::DevMode(DWORD mode, OEMDMPARAM* param) {
    // Hands the work to the shared OemDevMode handler, naming the render plug-in as owner and
    // passing this object's profile and tracer.
    return OemDevMode(mode, param, OemDevContext{profile_, OemDevOwner::RenderPlugin, kTrace});
}

HRESULT IOemUni::EnableDriver(DWORD, DWORD, DRVENABLEDATA* enableData) {
    if (enableData == nullptr) {
        setLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
    enableData->iDriverVersion = PRINTER_OEMINTF_VERSION;
    enableData->c = static_cast<ULONG>(kHookCount);
    // The hook table is const here; the structure's field is not, hence the cast.
    enableData->pdrvfn = const_cast<DRVFN*>(hookTable());
    return S_OK;
}

HRESULT IOemUni::DisableDriver() {
    // Releases the helper interfaces only; the object itself lives on until its last Release.
    releaseHelper();
    return S_OK;
}

HRESULT IOemUni::EnablePDEV(PDEVOBJ pdevobj, WCHAR*, ULONG, HSURF*, ULONG, GDIINFO* gdiInfo, ULONG, DEVINFO*,
                            DRVENABLEDATA* unidrvFunctions, PDEVOEM* pdevOem) {
    PDEVOEM made = enablePdev(pdevobj, gdiInfo, unidrvFunctions, profile_);
    // The PDEV receives pageTrouble_ as a plain pointer without a reference of its own. It is null
    // when the host offered no such interface or PublishDriverInterface has not run yet.
    if (made != nullptr) static_cast<OEMPDEV*>(made)->pageTrouble = pageTrouble_;
    // *pdevOem is written even on failure, when it receives null.
    if (pdevOem != nullptr) *pdevOem = made;
    return made != nullptr ? S_OK : E_FAIL;
}

HRESULT IOemUni::DisablePDEV(PDEVOBJ pdevobj) {
    disablePdev(pdevobj);
    return S_OK;
}

// Nothing is carried from the old PDEV to the new one.
HRESULT IOemUni::ResetPDEV(PDEVOBJ, PDEVOBJ) { return S_OK; }

HRESULT IOemUni::PublishDriverInterface(IUnknown* driver) {
    // After the first success, later calls keep the first driver's interfaces and return S_OK
    // without querying again.
    if (helper_ != nullptr) return S_OK;
    void* helper = nullptr;
    if (driver == nullptr || FAILED(driver->QueryInterface(IID_IPrintOemDriverUni, &helper)) || helper == nullptr) {
        return E_FAIL;
    }
    helper_ = static_cast<IPrintOemDriverUni*>(helper);
    void* trouble = nullptr;
    // The page-trouble interface is optional: without it the call still succeeds. Both references
    // taken by QueryInterface are released in releaseHelper.
    if (SUCCEEDED(driver->QueryInterface(IID_IKvxPageTrouble, &trouble)) && trouble != nullptr) {
        pageTrouble_ = static_cast<IKvxPageTrouble*>(trouble);
    }
    return S_OK;
}

HRESULT IOemUni::GetImplementedMethod(const char* methodName) {
    // A null name answers S_FALSE, like an unknown one.
    if (methodName == nullptr) return S_FALSE;
    const std::string_view name(methodName);
    for (auto implemented : kImplementedMethods) {
        if (name == implemented) return S_OK;
    }
    return S_FALSE;
}

// Returns E_NOTIMPL directly, without the entry trace the other stubs write.
HRESULT IOemUni::DriverDMS(PVOID, PVOID, DWORD, DWORD*) { return E_NOTIMPL; }

HRESULT IOemUni::CommandCallback(PDEVOBJ, DWORD, DWORD, DWORD*, INT* result) {
    // Every command callback answers 0 in *result.
    if (result != nullptr) *result = 0;
    return S_OK;
}

// Reports success and leaves *result untouched.
HRESULT IOemUni::ImageProcessing(PDEVOBJ, BYTE*, BITMAPINFOHEADER*, BYTE*, DWORD, IPPARAMS*, BYTE**) { return S_OK; }

HRESULT IOemUni::FilterGraphics(PDEVOBJ pdevobj, BYTE* buffer, DWORD length) {
    DWORD written = 0;
    // Passes the band's bytes to the spool unchanged. Without a helper, written stays 0: a
    // non-empty buffer gives S_FALSE, while length 0 gives S_OK.
    if (helper_ != nullptr) helper_->DrvWriteSpoolBuf(pdevobj, buffer, length, &written);
    return written == length ? S_OK : S_FALSE;
}

HRESULT IOemUni::Compression(PDEVOBJ, BYTE*, BYTE*, DWORD, DWORD, INT*) { return notImplemented("Compression"); }

HRESULT IOemUni::HalftonePattern(PDEVOBJ, BYTE*, DWORD, DWORD, DWORD, DWORD, BYTE*, DWORD) {
    return notImplemented("HalftonePattern");
}

HRESULT IOemUni::MemoryUsage(PDEVOBJ, OEMMEMORYUSAGE*) { return notImplemented("MemoryUsage"); }

HRESULT IOemUni::DownloadFontHeader(PDEVOBJ, UNIFONTOBJ*, DWORD*) { return notImplemented("DownloadFontHeader"); }

HRESULT IOemUni::DownloadCharGlyph(PDEVOBJ, UNIFONTOBJ*, HGLYPH, DWORD*, DWORD*) {
    return notImplemented("DownloadCharGlyph");
}

HRESULT IOemUni::TTDownloadMethod(PDEVOBJ, UNIFONTOBJ*, DWORD*) { return notImplemented("TTDownloadMethod"); }

HRESULT IOemUni::OutputCharStr(PDEVOBJ, UNIFONTOBJ*, DWORD, DWORD, PVOID) { return notImplemented("OutputCharStr"); }

HRESULT IOemUni::SendFontCmd(PDEVOBJ, UNIFONTOBJ*, FINVOCATION*) { return notImplemented("SendFontCmd"); }

HRESULT IOemUni::TextOutAsBitmap(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                                 MIX) {
    return notImplemented("TextOutAsBitmap");
}

HRESULT IOemUni::TTYGetInfo(PDEVOBJ, DWORD, PVOID, DWORD, DWORD*) { return notImplemented("TTYGetInfo"); }

}  // namespace kvx::render
