// The settings UI plug-in interfaces of Unidrv: IPrintOemUI (implemented by a plug-in) and
// IPrintOemDriverUI (Unidrv's helper handed to it), with the parameter blocks of the
// document tree (OEMCUIPPARAM) and of the plug-in's own sheet pages (OEMUIPSPARAM).
#pragma once

#include "platform/cpsui/cpsui.h"
#include "platform/gdi/devmode.h"
#include "platform/unidrv/oem_uni.h"

namespace kvx::platform {

// Declares the identifiers, mode codes, parameter blocks and the two COM interfaces through which
// a settings UI plug-in and Unidrv's UI helper talk. The plug-in implements IPrintOemUI, and
// IPrintOemDriverUI is the helper it is handed. OEMCUIPPARAM carries the document or printer tree
// into CommonUIProp, and OEMUIPSPARAM carries the plug-in's own sheet pages. The static_asserts
// pin both blocks to the layout with 8-byte pointers and handles, so that a binary plug-in reads
// each field at the offset it expects.
inline constexpr IID IID_IPrintOemUI{0xC6A7A9D0, 0x774C, 0x11D1, {0x94, 0x7F, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};
inline constexpr IID IID_IPrintOemDriverUI{0x92B05D50, 0x78BC, 0x11D1,
                                           {0x94, 0x80, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};

// CommonUIProp modes.
inline constexpr DWORD OEMCUIP_DOCPROP = 1;
inline constexpr DWORD OEMCUIP_PRNPROP = 2;

// QueryColorProfile.
inline constexpr ULONG QCP_DEVICEPROFILE = 0;
inline constexpr ULONG QCP_PROFILEDISK = 2;

using POEMUIOBJ = void*;

// Declared ahead because the callback type below takes an OEMCUIPPARAM pointer while the struct
// itself holds that callback.
struct OEMCUIPPARAM;
// The tree's callback a plug-in registers: it hears the common UI's callback block.
using OEMCUIPCALLBACK = LONG (*)(CPSUICBPARAM* callbackParam, OEMCUIPPARAM* param);

struct OEMCUIPPARAM {
    DWORD cbSize;
    POEMUIOBJ poemuiobj;
    HANDLE hPrinter;
    WCHAR* pPrinterName;
    HANDLE hModule;
    HANDLE hOEMHeap;
    DEVMODEW* pPublicDM;
    PVOID pOEMDM;
    DWORD dwFlags;
    OPTITEM* pDrvOptItems;
    DWORD cDrvOptItems;
    OPTITEM* pOEMOptItems;  // null on the first call: the plug-in then sets cOEMOptItems
    DWORD cOEMOptItems;
    PVOID pOEMUserData;
    OEMCUIPCALLBACK OEMCUIPCallback;
};
// cbSize is a 4-byte DWORD, but poemuiobj sits at 8: four bytes of padding put the pointer on its
// 8-byte boundary.
static_assert(offsetof(OEMCUIPPARAM, poemuiobj) == 8);
static_assert(offsetof(OEMCUIPPARAM, hOEMHeap) == 40);
static_assert(offsetof(OEMCUIPPARAM, pPublicDM) == 48);
static_assert(offsetof(OEMCUIPPARAM, pOEMDM) == 56);
static_assert(offsetof(OEMCUIPPARAM, dwFlags) == 64);
static_assert(offsetof(OEMCUIPPARAM, pDrvOptItems) == 72);
static_assert(offsetof(OEMCUIPPARAM, cDrvOptItems) == 80);
static_assert(offsetof(OEMCUIPPARAM, pOEMOptItems) == 88);
static_assert(offsetof(OEMCUIPPARAM, cOEMOptItems) == 96);
// cOEMOptItems ends at 100, so padding to 104 places pOEMUserData there and the callback at 112,
// and the block is 120 bytes.
static_assert(offsetof(OEMCUIPPARAM, OEMCUIPCallback) == 112);
static_assert(sizeof(OEMCUIPPARAM) == 120);

struct OEMUIPSPARAM {
    DWORD cbSize;
    POEMUIOBJ poemuiobj;
    HANDLE hPrinter;
    WCHAR* pPrinterName;
    HANDLE hModule;
    HANDLE hOEMHeap;
    DEVMODEW* pPublicDM;
    PVOID pOEMDM;
    PVOID pOEMUserData;
    DWORD dwFlags;
    PVOID pOemEntry;
};
static_assert(offsetof(OEMUIPSPARAM, pPublicDM) == 48);
static_assert(offsetof(OEMUIPSPARAM, pOEMDM) == 56);
// pOEMUserData at 64 puts dwFlags at 72, then four bytes of padding place pOemEntry at 80, giving
// 88 in all.
static_assert(offsetof(OEMUIPSPARAM, dwFlags) == 72);
static_assert(sizeof(OEMUIPSPARAM) == 88);

class IPrintOemDriverUI : public IUnknown {
public:
    // Reads a driver setting (a feature's option keyword) into `output`.
    virtual HRESULT DrvGetDriverSetting(PVOID driverObject, const char* feature, PVOID output, DWORD size,
                                        DWORD* needed, DWORD* optionsReturned) = 0;
    virtual HRESULT DrvUpgradeRegistrySetting(HANDLE printer, const char* feature, const char* option) = 0;
    virtual HRESULT DrvUpdateUISetting(PVOID driverObject, PVOID optItem, DWORD previousSelection, DWORD mode) = 0;

protected:
    // Protected and non-virtual, so the helper cannot be deleted through this pointer; its
    // lifetime goes only through Release.
    ~IPrintOemDriverUI() = default;
};

// Only passed by pointer to DevQueryPrintEx, so its fields are never needed here.
struct DEVQUERYPRINT_INFO;

// The order of the methods fixes the vtable slots a compiled plug-in calls, so inserting or
// reordering one breaks every existing plug-in.
class IPrintOemUI : public IUnknown {
public:
    virtual HRESULT GetInfo(DWORD mode, PVOID buffer, DWORD size, DWORD* needed) = 0;
    virtual HRESULT DevMode(DWORD mode, OEMDMPARAM* param) = 0;
    virtual HRESULT PublishDriverInterface(IUnknown* driver) = 0;
    virtual HRESULT CommonUIProp(DWORD mode, OEMCUIPPARAM* param) = 0;
    virtual HRESULT DocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam) = 0;
    virtual HRESULT DevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam) = 0;
    virtual HRESULT DevQueryPrintEx(POEMUIOBJ object, DEVQUERYPRINT_INFO* info, DEVMODEW* publicDm,
                                    PVOID oemDm) = 0;
    virtual HRESULT DeviceCapabilities(POEMUIOBJ object, HANDLE printer, WCHAR* deviceName, WORD capability,
                                       PVOID output, DEVMODEW* publicDm, PVOID oemDm, DWORD oldResult,
                                       DWORD* result) = 0;
    virtual HRESULT UpgradePrinter(DWORD level, BYTE* driverUpgradeInfo) = 0;
    virtual HRESULT PrinterEvent(WCHAR* printerName, INT driverEvent, DWORD flags, LPARAM lParam) = 0;
    virtual HRESULT DriverEvent(DWORD driverEvent, DWORD level, BYTE* driverInfo, LPARAM lParam) = 0;
    virtual HRESULT QueryColorProfile(HANDLE printer, POEMUIOBJ object, DEVMODEW* publicDm, PVOID oemDm,
                                      ULONG queryMode, void* profileData, ULONG* size, ULONG* flags) = 0;
    virtual HRESULT FontInstallerDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual HRESULT UpdateExternalFonts(HANDLE printer, HANDLE heap, WCHAR* cartridges) = 0;

protected:
    ~IPrintOemUI() = default;
};

}  // namespace kvx::platform
