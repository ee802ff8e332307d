// The plug-in object Unidrv drives through IPrintOemUni, and its class factory.
#pragma once

#include <atomic>

#include "common/build_profile.h"
#include "platform/unidrv/oem_uni.h"

namespace kvx::render {

// Live plug-in objects and server locks of the process.
struct ServerCounts {
    // Rises in each IOemUni constructor and falls in its destructor, so it counts the plug-in
    // objects alive at any moment.
    std::atomic<long> components{0};
    // Kept apart from components. Both are atomic, so threads can change them without a lock.
    std::atomic<long> locks{0};
};
// Every IOemUni updates the one instance returned here.
ServerCounts& serverCounts();

// Unidrv's plug-in object. It counts its own references and deletes itself in Release. It holds
// the driver's helper interfaces from PublishDriverInterface until DisableDriver or destruction.
class IOemUni final : public platform::IPrintOemUni {
public:
    // The profile is kept by reference, so it must outlive the object.
    explicit IOemUni(const BuildProfile& profile);
    // A copy would share the held interface pointers and hand out a second reference count,
    // releasing the same interfaces twice.
    IOemUni(const IOemUni&) = delete;
    IOemUni& operator=(const IOemUni&) = delete;

    platform::HRESULT QueryInterface(const platform::IID& iid, void** object) override;
    platform::ULONG AddRef() override;
    platform::ULONG Release() override;

    platform::HRESULT GetInfo(platform::DWORD mode, platform::PVOID buffer, platform::DWORD size,
                              platform::DWORD* needed) override;
    platform::HRESULT DevMode(platform::DWORD mode, platform::OEMDMPARAM* param) override;
    platform::HRESULT EnableDriver(platform::DWORD driverVersion, platform::DWORD size,
                                   platform::DRVENABLEDATA* enableData) override;
    platform::HRESULT DisableDriver() override;
    // Copies pageTrouble_ into the new PDEV, so it sees that interface only if
    // PublishDriverInterface ran first.
    platform::HRESULT EnablePDEV(platform::PDEVOBJ pdevobj, platform::WCHAR* printerName, platform::ULONG patternCount,
                                 platform::HSURF* patterns, platform::ULONG gdiInfoSize, platform::GDIINFO* gdiInfo,
                                 platform::ULONG devInfoSize, platform::DEVINFO* devInfo,
                                 platform::DRVENABLEDATA* unidrvFunctions, platform::PDEVOEM* pdevOem) override;
    platform::HRESULT DisablePDEV(platform::PDEVOBJ pdevobj) override;
    platform::HRESULT ResetPDEV(platform::PDEVOBJ oldPdev, platform::PDEVOBJ newPdev) override;
    // Supplies helper_, which FilterGraphics needs to write anything to the spool.
    platform::HRESULT PublishDriverInterface(platform::IUnknown* driver) override;
    platform::HRESULT GetImplementedMethod(const char* methodName) override;
    platform::HRESULT DriverDMS(platform::PVOID devObj, platform::PVOID buffer, platform::DWORD size,
                                platform::DWORD* needed) override;
    platform::HRESULT CommandCallback(platform::PDEVOBJ pdevobj, platform::DWORD callbackId, platform::DWORD count,
                                      platform::DWORD* params, platform::INT* result) override;
    platform::HRESULT ImageProcessing(platform::PDEVOBJ pdevobj, platform::BYTE* srcBitmap,
                                      platform::BITMAPINFOHEADER* header, platform::BYTE* colorTable,
                                      platform::DWORD callbackId, platform::IPPARAMS* params,
                                      platform::BYTE** result) override;
    // Answers S_FALSE unless the helper took every byte.
    platform::HRESULT FilterGraphics(platform::PDEVOBJ pdevobj, platform::BYTE* buffer,
                                     platform::DWORD length) override;
    platform::HRESULT Compression(platform::PDEVOBJ pdevobj, platform::BYTE* in, platform::BYTE* out,
                                  platform::DWORD inLength, platform::DWORD outLength, platform::INT* result) override;
    platform::HRESULT HalftonePattern(platform::PDEVOBJ pdevobj, platform::BYTE* pattern, platform::DWORD patternX,
                                      platform::DWORD patternY, platform::DWORD patternCount,
                                      platform::DWORD callbackId, platform::BYTE* resource,
                                      platform::DWORD resourceSize) override;
    platform::HRESULT MemoryUsage(platform::PDEVOBJ pdevobj, platform::OEMMEMORYUSAGE* usage) override;
    platform::HRESULT DownloadFontHeader(platform::PDEVOBJ pdevobj, platform::UNIFONTOBJ* font,
                                         platform::DWORD* result) override;
    platform::HRESULT DownloadCharGlyph(platform::PDEVOBJ pdevobj, platform::UNIFONTOBJ* font, platform::HGLYPH glyph,
                                        platform::DWORD* width, platform::DWORD* result) override;
    platform::HRESULT TTDownloadMethod(platform::PDEVOBJ pdevobj, platform::UNIFONTOBJ* font,
                                       platform::DWORD* result) override;
    platform::HRESULT OutputCharStr(platform::PDEVOBJ pdevobj, platform::UNIFONTOBJ* font, platform::DWORD type,
                                    platform::DWORD count, platform::PVOID glyphs) override;
    platform::HRESULT SendFontCmd(platform::PDEVOBJ pdevobj, platform::UNIFONTOBJ* font,
                                  platform::FINVOCATION* invocation) override;
    platform::HRESULT TextOutAsBitmap(platform::SURFOBJ* surface, platform::STROBJ* text, platform::FONTOBJ* font,
                                      platform::CLIPOBJ* clip, platform::RECTL* extra, platform::RECTL* opaque,
                                      platform::BRUSHOBJ* fore, platform::BRUSHOBJ* opaqueBrush,
                                      platform::POINTL* origin, platform::MIX mix) override;
    platform::HRESULT TTYGetInfo(platform::PDEVOBJ pdevobj, platform::DWORD infoIndex, platform::PVOID output,
                                 platform::DWORD size, platform::DWORD* needed) override;

private:
    // Private, so only Release at zero can destroy the object. It releases the held interfaces and
    // lowers the component count.
    ~IOemUni();
    // Releases both held interfaces and sets them to null, so a second call finds nothing to
    // release.
    void releaseHelper();

    // Starts at one for the creator's reference.
    std::atomic<platform::ULONG> refs_{1};
    // Holds one reference from PublishDriverInterface; null before that call and after
    // DisableDriver.
    platform::IPrintOemDriverUni* helper_ = nullptr;
    // Optional: it can stay null while helper_ is set.
    platform::IKvxPageTrouble* pageTrouble_ = nullptr;  // this host's addition, when it has it
    const BuildProfile& profile_;
};

// Class factory for the plug-in, following the same self-deleting reference scheme.
class IOemCF final : public platform::IClassFactory {
public:
    explicit IOemCF(const BuildProfile& profile) : profile_(profile) {}
    IOemCF(const IOemCF&) = delete;
    IOemCF& operator=(const IOemCF&) = delete;

    platform::HRESULT QueryInterface(const platform::IID& iid, void** object) override;
    platform::ULONG AddRef() override;
    platform::ULONG Release() override;
    platform::HRESULT CreateInstance(platform::IUnknown* outer, const platform::IID& iid, void** object) override;
    platform::HRESULT LockServer(platform::BOOL lock) override;

private:
    // Private, so only Release can destroy the factory.
    ~IOemCF() = default;

    // Starts at one for the creator's reference.
    std::atomic<platform::ULONG> refs_{1};
    // A reference only, so the profile must outlive the factory.
    const BuildProfile& profile_;
};

// Unidrv's EnablePDEV work, shared with the hooks' file.
platform::PDEVOEM enablePdev(platform::PDEVOBJ pdevobj, const platform::GDIINFO* gdiInfo,
                             const platform::DRVENABLEDATA* unidrvFunctions, const BuildProfile& profile);
// Called from DisablePDEV for a PDEV that enablePdev made.
void disablePdev(platform::PDEVOBJ pdevobj);

}  // namespace kvx::render
