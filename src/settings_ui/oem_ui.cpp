// The IPrintOemUI object, its class factory and the server's entry points.
#include "settings_ui/oem_ui.h"

#include <cstring>
#include <memory>
#include <new>

#include "common/oemdev.h"
#include "common/shared_state.h"
#include "platform/base/last_error.h"
#include "platform/fs/paths.h"
#include "platform/profile/profile.h"
#include "platform/spooler/forms.h"
#include "settings_ui/settings_ui.h"
#include "settings_ui/ui_state.h"

namespace kvx::settings_ui {

using namespace platform;

// A function-local static shared by every factory in the process; only LockServer changes it.
std::atomic<long>& serverLocks() {
    static std::atomic<long> locks{0};
    return locks;
}

IOemUI::~IOemUI() {
    // Releases the reference taken in PublishDriverInterface.
    if (driver_ != nullptr) driver_->Release();
}

HRESULT IOemUI::QueryInterface(const IID& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    // One interface serves both identities, and every successful query adds a reference.
    if (iid == IID_IUnknown || iid == IID_IPrintOemUI) {
        *object = static_cast<IPrintOemUI*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG IOemUI::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG IOemUI::Release() {
    const long left = --refs_;
    if (left == 0) {
        // The object deletes itself once its count reaches zero.
        delete this;  // a COM object owns itself
        return 0;
    }
    return static_cast<ULONG>(left);
}

HRESULT IOemUI::GetInfo(DWORD mode, PVOID buffer, DWORD size, DWORD* needed) {
    kTrace.verbose("IOemUI::GetInfo(%d) entry.\r\n", static_cast<int>(mode));
    // A null needed pointer or an unknown mode fails before anything is written.
    if (needed == nullptr || (mode != OEMGI_GETSIGNATURE && mode != OEMGI_GETVERSION && mode != OEMGI_GETPUBLISHERINFO)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
    *needed = sizeof(DWORD);
    if (buffer == nullptr || size < sizeof(DWORD)) {
        setLastError(ERROR_INSUFFICIENT_BUFFER);
        return E_FAIL;
    }
    switch (mode) {
        case OEMGI_GETSIGNATURE: {
            const DWORD signature = kOemSignature;
            std::memcpy(buffer, &signature, sizeof signature);
            return S_OK;
        }
        case OEMGI_GETVERSION: {
            const DWORD version = kOemVersion;
            std::memcpy(buffer, &version, sizeof version);
            return S_OK;
        }
        // Publisher info passes the first check but is reported here as not supported, with needed
        // reset to 0.
        default:
            *needed = 0;
            setLastError(ERROR_NOT_SUPPORTED);
            kTrace.verbose("IOemUI::GetInfo() exit mode not supported.\r\n");
            return E_FAIL;
    }
}

HRESULT IOemUI::DevMode(DWORD mode, OEMDMPARAM* param) {
    const OemDevContext context{buildProfile(), OemDevOwner::SettingsUi, kTrace};
    if (mode == OEMDM_DEFAULT && param != nullptr) {
        // Defaults take the user forms of the queue the installer creates, whoever asks; its
        // name comes from the message file of the 32-bit driver environment.
        const std::string x86MessageFile = state::messageResourcePath(buildProfile(), kEnvironmentX86);
        const std::u16string product(buildProfile().productName.begin(), buildProfile().productName.end());
        // The queue name defaults to the product name, and the read is capped at 32 characters.
        auto queue = spooler::Printer::open(profile::readTextW(x86MessageFile, u"COMMON", u"PRINTER_NAME", product, 32));
        OEMDMPARAM byQueue = *param;
        // If the queue cannot be opened, the defaults are built with a null printer handle.
        byQueue.hPrinter = queue ? queue->handle() : nullptr;
        return OemDevMode(mode, &byQueue, context);
    }
    return OemDevMode(mode, param, context);
}

HRESULT IOemUI::PublishDriverInterface(IUnknown* driver) {
    // The first interface kept stays; later calls succeed without replacing it.
    if (driver_ != nullptr) return S_OK;
    void* helper = nullptr;
    // The successful query holds a reference, which the destructor releases.
    if (driver == nullptr || FAILED(driver->QueryInterface(IID_IPrintOemDriverUI, &helper)) || helper == nullptr) {
        driver_ = nullptr;
        kTrace.error("IOemUI::PublishDriverInterface() failed to get IPrintOemDriverUI.\r\n");
        return E_FAIL;
    }
    driver_ = static_cast<IPrintOemDriverUI*>(helper);
    return S_OK;
}

HRESULT IOemUI::CommonUIProp(DWORD mode, OEMCUIPPARAM* param) {
    switch (mode) {
        // Only the document tree gets items; the printer tree reports not implemented.
        case OEMCUIP_DOCPROP: return hrDocumentPropertyPage(param);
        case OEMCUIP_PRNPROP: return E_NOTIMPL;
        default:
            setLastError(ERROR_INVALID_PARAMETER);
            return E_FAIL;
    }
}

HRESULT IOemUI::DocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam) {
    return hrOEMDocumentPropertySheets(info, lParam);
}

HRESULT IOemUI::DevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam) {
    return hrOEMDevicePropertySheets(info, lParam);
}

HRESULT IOemUI::DevQueryPrintEx(POEMUIOBJ, DEVQUERYPRINT_INFO*, DEVMODEW*, PVOID) { return E_NOTIMPL; }

HRESULT IOemUI::DeviceCapabilities(POEMUIOBJ, HANDLE, WCHAR*, WORD, PVOID, DEVMODEW*, PVOID, DWORD, DWORD*) {
    return E_NOTIMPL;
}

HRESULT IOemUI::UpgradePrinter(DWORD, BYTE*) { return E_NOTIMPL; }

HRESULT IOemUI::PrinterEvent(WCHAR*, INT, DWORD, LPARAM) { return E_NOTIMPL; }

HRESULT IOemUI::DriverEvent(DWORD, DWORD, BYTE*, LPARAM) { return E_NOTIMPL; }

HRESULT IOemUI::QueryColorProfile(HANDLE, POEMUIOBJ, DEVMODEW*, PVOID, ULONG queryMode, void* data, ULONG* size,
                                  ULONG* flags) {
    // Only the device profile query is answered, and it needs a size pointer.
    if (queryMode != QCP_DEVICEPROFILE || size == nullptr) return E_FAIL;
    constexpr char16_t kProfile[] = u"OEMPROFILE.icm";
    constexpr ULONG kNeeded = 32;
    const ULONG given = *size;
    *size = kNeeded;
    if (data == nullptr || given < kNeeded) {
        setLastError(ERROR_INSUFFICIENT_BUFFER);
        return E_FAIL;
    }
    // The name is 15 UTF-16 units with its terminator, which is 30 bytes and fits within the 32
    // checked.
    std::memcpy(data, kProfile, sizeof kProfile);
    if (flags != nullptr) *flags = QCP_PROFILEDISK;
    return S_OK;
}

HRESULT IOemUI::FontInstallerDlgProc(HWND, UINT, WPARAM, LPARAM) { return E_NOTIMPL; }

HRESULT IOemUI::UpdateExternalFonts(HANDLE, HANDLE, WCHAR*) { return E_NOTIMPL; }

// ---- Class factory ----

HRESULT IOemCF::QueryInterface(const IID& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG IOemCF::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG IOemCF::Release() {
    const long left = --refs_;
    if (left == 0) {
        delete this;
        return 0;
    }
    return static_cast<ULONG>(left);
}

HRESULT IOemCF::CreateInstance(IUnknown* outer, const IID& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Aggregation is refused.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* plugin = new (std::nothrow) IOemUI();
    if (plugin == nullptr) return E_OUTOFMEMORY;
    // QueryInterface adds the caller's reference before the creation reference is dropped, so the
    // object outlives this call only when an interface was handed out.
    const HRESULT result = plugin->QueryInterface(iid, object);
    plugin->Release();  // the creation reference
    return result;
}

HRESULT IOemCF::LockServer(BOOL lock) {
    if (lock) {
        ++serverLocks();
    } else {
        --serverLocks();
    }
    return S_OK;
}

HRESULT DllGetClassObject(const BuildProfile& profile, const CLSID& clsid, const IID& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!(clsid == CLSID_OEMUI)) return CLASS_E_CLASSNOTAVAILABLE;
    // The library's entry remembers its module once; the first call of the server stands in for it.
    if (uiState().profile != &profile) attachProcess(profile, moduleHandleFor(profile));
    auto* factory = new (std::nothrow) IOemCF();
    if (factory == nullptr) return E_OUTOFMEMORY;
    const HRESULT result = factory->QueryInterface(iid, object);
    // As in CreateInstance, the factory lives on only through the reference that QueryInterface
    // handed out.
    factory->Release();
    return result;
}

// Unloading is allowed whenever the LockServer count is zero; live objects are not counted here.
HRESULT DllCanUnloadNow() { return serverLocks().load() == 0 ? S_OK : S_FALSE; }

}  // namespace kvx::settings_ui
