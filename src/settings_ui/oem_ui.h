// The plug-in's COM objects: the class factory and the IPrintOemUI object.
#pragma once

#include <atomic>

#include "common/build_profile.h"
#include "platform/unidrv/oem_ui.h"

namespace kvx::settings_ui {

// Declares a count that the whole library shares. Each caller gets a reference to the same atomic
// object rather than a copy, so increments and decrements from different threads act on one value.
std::atomic<long>& serverLocks();

// The object implements the IPrintOemUI methods. Its reference count starts at 1, so whoever
// constructs it already holds one reference and must not AddRef again for that first hold.
class IOemUI final : public platform::IPrintOemUI {
public:
    IOemUI() = default;
    // The destructor is public and defined elsewhere, so code outside the class can destroy the
    // object.
    ~IOemUI();

    platform::HRESULT QueryInterface(const platform::IID& iid, void** object) override;
    platform::ULONG AddRef() override;
    platform::ULONG Release() override;
    platform::HRESULT GetInfo(platform::DWORD mode, platform::PVOID buffer, platform::DWORD size,
                              platform::DWORD* needed) override;
    platform::HRESULT DevMode(platform::DWORD mode, platform::OEMDMPARAM* param) override;
    platform::HRESULT PublishDriverInterface(platform::IUnknown* driver) override;
    platform::HRESULT CommonUIProp(platform::DWORD mode, platform::OEMCUIPPARAM* param) override;
    platform::HRESULT DocumentPropertySheets(platform::PROPSHEETUI_INFO* info, platform::LPARAM lParam) override;
    platform::HRESULT DevicePropertySheets(platform::PROPSHEETUI_INFO* info, platform::LPARAM lParam) override;
    platform::HRESULT DevQueryPrintEx(platform::POEMUIOBJ, platform::DEVQUERYPRINT_INFO*, platform::DEVMODEW*,
                                      platform::PVOID) override;
    platform::HRESULT DeviceCapabilities(platform::POEMUIOBJ, platform::HANDLE, platform::WCHAR*, platform::WORD,
                                         platform::PVOID, platform::DEVMODEW*, platform::PVOID, platform::DWORD,
                                         platform::DWORD*) override;
    platform::HRESULT UpgradePrinter(platform::DWORD, platform::BYTE*) override;
    platform::HRESULT PrinterEvent(platform::WCHAR*, platform::INT, platform::DWORD, platform::LPARAM) override;
    platform::HRESULT DriverEvent(platform::DWORD, platform::DWORD, platform::BYTE*, platform::LPARAM) override;
    platform::HRESULT QueryColorProfile(platform::HANDLE printer, platform::POEMUIOBJ object,
                                        platform::DEVMODEW* publicDm, platform::PVOID oemDm,
                                        platform::ULONG queryMode, void* data, platform::ULONG* size,
                                        platform::ULONG* flags) override;
    platform::HRESULT FontInstallerDlgProc(platform::HWND, platform::UINT, platform::WPARAM,
                                           platform::LPARAM) override;
    platform::HRESULT UpdateExternalFonts(platform::HANDLE, platform::HANDLE, platform::WCHAR*) override;

private:
    // Starts at 1 for the creator's reference, and is atomic so AddRef and Release can race safely
    // across threads.
    std::atomic<long> refs_{1};
    // Starts null, so any method that reads it has to allow for no driver interface being held.
    platform::IPrintOemDriverUI* driver_ = nullptr;
};

// The factory's destructor is private. Only its own members can destroy it, and it cannot be
// declared as a local or deleted by outside code, so Release is the only way it goes away.
class IOemCF final : public platform::IClassFactory {
public:
    IOemCF() = default;
    platform::HRESULT QueryInterface(const platform::IID& iid, void** object) override;
    platform::ULONG AddRef() override;
    platform::ULONG Release() override;
    // `outer` is the aggregating object, and `object` receives the interface named by `iid`.
    platform::HRESULT CreateInstance(platform::IUnknown* outer, const platform::IID& iid, void** object) override;
    platform::HRESULT LockServer(platform::BOOL lock) override;

private:
    ~IOemCF() = default;
    // Like the UI object's count, it starts at 1 for the creator's reference.
    std::atomic<long> refs_{1};
};

// The operations behind the object's methods (doc_items.cpp, sheets.cpp).
platform::HRESULT hrDocumentPropertyPage(platform::OEMCUIPPARAM* param);
// These operations are declared here so the object's sheet methods can call them.
platform::HRESULT hrOEMDocumentPropertySheets(platform::PROPSHEETUI_INFO* info, platform::LPARAM lParam);
platform::HRESULT hrOEMDevicePropertySheets(platform::PROPSHEETUI_INFO* info, platform::LPARAM lParam);

}  // namespace kvx::settings_ui
