// The plug-in's COM frame, in process: class factory, object counts and the IPrintOemUni
// methods that answer without a job.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/trace.h"
#include "render/plugin.h"
#include "platform/unidrv/oem_uni.h"

namespace kvx::render {
namespace {

using namespace platform;

// Any identifier other than CLSID_OEMRENDER will do here; it only has to differ from the plug-in's
// class.
constexpr IID kSomeOtherIid{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

// Returns the class factory with one reference that the caller must Release. EXPECT_EQ only
// records a failure, so the pointer can come back null when the call fails; a test that goes on to
// use it needs its own check, as the first test has.
IClassFactory* factory() {
    void* object = nullptr;
    EXPECT_EQ(DllGetClassObject(usbProfile(), CLSID_OEMRENDER, IID_IClassFactory, &object), S_OK);
    return static_cast<IClassFactory*>(object);
}

// Creates one plug-in object through the factory and lets the factory go at once. The caller owns
// one reference to the object and gives it back with Release.
IPrintOemUni* createPlugin() {
    IClassFactory* cf = factory();
    void* object = nullptr;
    EXPECT_EQ(cf->CreateInstance(nullptr, IID_IPrintOemUni, &object), S_OK);
    cf->Release();
    return static_cast<IPrintOemUni*>(object);
}

TEST(ComFrame, OnlyThePluginClassIsServed) {
    // The out pointer starts non-null so that the test shows the refusal writes nullptr into it
    // rather than leaving it alone.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(DllGetClassObject(usbProfile(), kSomeOtherIid, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    // Traces are captured only around the successful call, so the check sees the line written when
    // a factory is handed out.
    TraceCapture traces;
    IClassFactory* cf = factory();
    ASSERT_NE(cf, nullptr);
    EXPECT_TRUE(traces.contains("OEMUNI:  DllGetClassObject:\tCreate class factory.\r\n"));
    cf->Release();
}

TEST(ComFrame, ClassFactoryAnswersItsTwoInterfacesOnly) {
    IClassFactory* cf = factory();
    void* object = nullptr;
    // A successful QueryInterface adds a reference, which is why the IUnknown pointer is released
    // straight away.
    EXPECT_EQ(cf->QueryInterface(IID_IUnknown, &object), S_OK);
    static_cast<IUnknown*>(object)->Release();
    TraceCapture traces;
    // On refusal the factory clears the out pointer and traces the requested IID in braced form.
    EXPECT_EQ(cf->QueryInterface(IID_IPrintOemUni, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_TRUE(traces.contains(
        "OEMUNI:  IOemCF::QueryInterface {D67EBBF0-78BF-11D1-9480-00A0C90640B8} not supported.\r\n"));
    cf->Release();
}

TEST(ComFrame, AggregationIsRefused) {
    IClassFactory* cf = factory();
    void* object = nullptr;
    // Passing a non-null outer IUnknown asks for aggregation; cf is used only because it is a live
    // IUnknown. The factory refuses and clears the out pointer.
    EXPECT_EQ(cf->CreateInstance(cf, IID_IPrintOemUni, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    cf->Release();
}

// DllCanUnloadNow weighs live objects and server locks together and answers S_OK only when neither
// remains. LockServer(TRUE) keeps unloading blocked after the factory that locked is released, and
// the unlock comes through a factory fetched anew.
TEST(ComFrame, CannotUnloadWhileAnObjectLivesOrTheServerIsLocked) {
    // The first check holds only if every object made by earlier tests in this process has been
    // released.
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    IPrintOemUni* plugin = createPlugin();
    TraceCapture traces;
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    EXPECT_TRUE(traces.contains("OEMUNI:  DllCanUnloadNow entered.\r\n"));
    plugin->AddRef();
    // Release returns the count left: AddRef raised it to 2, so 1 remains here and the object
    // still blocks unloading.
    EXPECT_EQ(plugin->Release(), 1u);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(plugin->Release(), 0u);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    IClassFactory* cf = factory();
    EXPECT_EQ(cf->LockServer(TRUE), S_OK);
    cf->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    cf = factory();
    EXPECT_EQ(cf->LockServer(FALSE), S_OK);
    cf->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST(ComFrame, PluginAnswersIUnknownAndIPrintOemUni) {
    IPrintOemUni* plugin = createPlugin();
    TraceCapture traces;
    void* object = nullptr;
    EXPECT_EQ(plugin->QueryInterface(IID_IUnknown, &object), S_OK);
    static_cast<IUnknown*>(object)->Release();
    EXPECT_TRUE(traces.contains("OEMUNI:  IOemUni::QueryInterface IUnknown.\r\n"));
    EXPECT_EQ(plugin->QueryInterface(IID_IPrintOemUni, &object), S_OK);
    static_cast<IUnknown*>(object)->Release();
    EXPECT_TRUE(traces.contains("OEMUNI:  IOemUni::QueryInterface IPrintOemUni.\r\n"));
    // The plug-in object refuses IClassFactory; its trace prints the requested IID, as it does for
    // any interface it does not name.
    EXPECT_EQ(plugin->QueryInterface(IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_TRUE(traces.contains(
        "OEMUNI:  IOemUni::QueryInterface {00000001-0000-0000-C000-000000000046} not supported.\r\n"));
    plugin->Release();
}

// One GetInfo call and what it must produce. withBuffer and withNeeded choose whether null is
// passed for the output buffer and for the needed-size pointer.
struct GetInfoCase {
    const char* name;
    DWORD mode;
    bool withBuffer;
    DWORD size;
    bool withNeeded;
    HRESULT result;
    DWORD needed;        // when withNeeded
    DWORD value;         // written when the call succeeds
    DWORD error;         // last error when set (0: left alone)
    const char* trace;   // nullptr: none expected
};

TEST(ComFrame, GetInfoModes) {
    // Modes 1 and 3 write a DWORD and report 4 bytes needed; the version case shows that a larger
    // buffer (8) is accepted. A size of 3 or a null buffer fails with ERROR_INSUFFICIENT_BUFFER
    // and still reports 4. The publisher case fails and reports 8 without setting the last error.
    // Mode 2 and a null pcbNeeded both fail with ERROR_INVALID_PARAMETER.
    const GetInfoCase cases[] = {
        {"signature", 1, true, 4, true, S_OK, 4, 0x4D534654, 0, nullptr},
        {"version", 3, true, 8, true, S_OK, 4, 1, 0, nullptr},
        {"signature, small buffer", 1, true, 3, true, E_FAIL, 4, 0, ERROR_INSUFFICIENT_BUFFER,
         "OEMUNI:  IOemUni::GetInfo() exit insufficient buffer!\r\n"},
        {"version, no buffer", 3, false, 4, true, E_FAIL, 4, 0, ERROR_INSUFFICIENT_BUFFER,
         "OEMUNI:  IOemUni::GetInfo() exit insufficient buffer!\r\n"},
        {"publisher", 4, true, 64, true, E_FAIL, 8, 0, 0, nullptr},
        {"mode 2", 2, true, 4, true, E_FAIL, 0, 0, ERROR_INVALID_PARAMETER,
         "OEMUNI:  IOemUni::GetInfo() exit pcbNeeded is NULL! ERROR_INVALID_PARAMETER.\r\n"},
        {"no needed", 1, true, 4, false, E_FAIL, 0, 0, ERROR_INVALID_PARAMETER,
         "OEMUNI:  IOemUni::GetInfo() exit pcbNeeded is NULL! ERROR_INVALID_PARAMETER.\r\n"},
    };
    IPrintOemUni* plugin = createPlugin();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer starts with a marker so that a failing call is shown to leave it unwritten.
        DWORD buffer = 0xDEADBEEF;
        DWORD needed = 0;
        // The last error is cleared before each call, so 0 in the table means the call did not set
        // one.
        setLastError(0);
        TraceCapture traces;
        EXPECT_EQ(plugin->GetInfo(c.mode, c.withBuffer ? &buffer : nullptr, c.size, c.withNeeded ? &needed : nullptr),
                  c.result);
        // needed is read only when its pointer was passed; otherwise it stays 0 and proves
        // nothing.
        if (c.withNeeded) {
            EXPECT_EQ(needed, c.needed);
        }
        if (c.result == S_OK) {
            EXPECT_EQ(buffer, c.value);
        } else {
            EXPECT_EQ(buffer, 0xDEADBEEFu);
        }
        EXPECT_EQ(lastError(), c.error);
        if (c.trace != nullptr) {
            EXPECT_EQ(traces.text(), c.trace);
        }
    }
    plugin->Release();
}

// Names are matched exactly. A different case, a trailing space, an added suffix, the empty string
// and null all give S_FALSE. So do methods the object has but that are not in the list, such as
// PublishDriverInterface and QueryInterface.
TEST(ComFrame, ImplementedMethodsByExactName) {
    IPrintOemUni* plugin = createPlugin();
    const char* implemented[] = {"CommandCallback", "Compression",       "DisableDriver",   "DisablePDEV",
                                 "DriverDMS",       "DevMode",           "DownloadFontHeader", "DownloadCharGlyph",
                                 "EnableDriver",    "EnablePDEV",        "FilterGraphics",  "GetInfo",
                                 "HalftonePattern", "ImageProcessing",   "MemoryUsage",     "OutputCharStr",
                                 "ResetPDEV",       "SendFontCmd",       "TextOutAsBitmap", "TTDownloadMethod",
                                 "TTYGetInfo"};
    for (const char* name : implemented) EXPECT_EQ(plugin->GetImplementedMethod(name), S_OK) << name;
    for (const char* name : {"disabledriver", "DisableDriver ", "PublishDriverInterface", "QueryInterface", "",
                             "TextOut", "GetInfoX"}) {
        EXPECT_EQ(plugin->GetImplementedMethod(name), S_FALSE) << name;
    }
    EXPECT_EQ(plugin->GetImplementedMethod(nullptr), S_FALSE);
    plugin->Release();
}

// Each of these methods only traces its entry and returns E_NOTIMPL, leaving the work to Unidrv.
// The null and zero arguments show that none of them is read.
TEST(ComFrame, MethodsLeftToUnidrvTraceAndReturnNotImplemented) {
    IPrintOemUni* plugin = createPlugin();
    struct Call {
        const char* name;
        std::function<HRESULT()> call;
    };
    DWORD result = 0;
    INT iresult = 0;
    const Call calls[] = {
        {"Compression", [&] { return plugin->Compression(nullptr, nullptr, nullptr, 0, 0, &iresult); }},
        {"HalftonePattern", [&] { return plugin->HalftonePattern(nullptr, nullptr, 0, 0, 0, 0, nullptr, 0); }},
        {"MemoryUsage", [&] { return plugin->MemoryUsage(nullptr, nullptr); }},
        {"DownloadFontHeader", [&] { return plugin->DownloadFontHeader(nullptr, nullptr, &result); }},
        {"DownloadCharGlyph", [&] { return plugin->DownloadCharGlyph(nullptr, nullptr, 0, nullptr, &result); }},
        {"TTDownloadMethod", [&] { return plugin->TTDownloadMethod(nullptr, nullptr, &result); }},
        {"OutputCharStr", [&] { return plugin->OutputCharStr(nullptr, nullptr, 0, 0, nullptr); }},
        {"SendFontCmd", [&] { return plugin->SendFontCmd(nullptr, nullptr, nullptr); }},
        {"TextOutAsBitmap",
         [&] {
             return plugin->TextOutAsBitmap(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, 0);
         }},
        {"TTYGetInfo", [&] { return plugin->TTYGetInfo(nullptr, 0, nullptr, 0, nullptr); }},
    };
    for (const auto& c : calls) {
        TraceCapture traces;
        EXPECT_EQ(c.call(), E_NOTIMPL) << c.name;
        // The captured text must be exactly one entry line named after the method, with nothing
        // more.
        EXPECT_EQ(traces.text(), std::string("OEMUNI:  IOemUni::") + c.name + "() entry.\r\n");
    }
    // DriverDMS also returns E_NOTIMPL, but its trace is not compared, so it sits outside the
    // table.
    EXPECT_EQ(plugin->DriverDMS(nullptr, nullptr, 0, nullptr), E_NOTIMPL);
    // The result is set to 7 first so the check after the call shows that CommandCallback writes 0
    // into it.
    iresult = 7;
    EXPECT_EQ(plugin->CommandCallback(nullptr, 1, 0, nullptr, &iresult), S_OK);
    EXPECT_EQ(iresult, 0);
    // ImageProcessing and ResetPDEV report success even with null arguments and no job.
    EXPECT_EQ(plugin->ImageProcessing(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr), S_OK);
    EXPECT_EQ(plugin->ResetPDEV(nullptr, nullptr), S_OK);
    plugin->Release();
}

// A driver helper whose spool write takes at most `limit` bytes.
class RecordingHelper final : public IPrintOemDriverUni {
public:
    // Hands itself out for its two interfaces and counts the reference, so refs shows how many
    // references the plug-in has taken.
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (iid == IID_IPrintOemDriverUni || iid == IID_IUnknown) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Release only counts down; the helper lives on the test's stack, and refs reaching 0 shows
    // that the plug-in has let go of it.
    ULONG Release() override { return --refs; }
    // Takes at most limit bytes and reports how many it took, failing when any are left over. With
    // limit 3 and 5 bytes, 3 are appended, written is 3 and E_FAIL is returned.
    HRESULT DrvWriteSpoolBuf(PDEVOBJ, PVOID buffer, DWORD size, DWORD* written) override {
        const DWORD taken = std::min(size, limit);
        bytes.append(static_cast<const char*>(buffer), taken);
        *written = taken;
        return taken == size ? S_OK : E_FAIL;
    }
    ULONG refs = 0;
    DWORD limit = 1000;
    std::string bytes;
};

// An IUnknown that refuses every interface, so no driver helper can be obtained from it. Its
// counts are fixed at 1 because nothing is tracked.
class NotAHelper final : public IUnknown {
public:
    HRESULT QueryInterface(const IID&, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};

TEST(ComFrame, FilterGraphicsWritesThroughThePublishedHelper) {
    IPrintOemUni* plugin = createPlugin();
    NotAHelper stranger;
    EXPECT_EQ(plugin->PublishDriverInterface(&stranger), E_FAIL);
    BYTE data[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(plugin->FilterGraphics(nullptr, data, 5), S_FALSE);  // no helper: nothing written

    RecordingHelper helper;
    EXPECT_EQ(plugin->PublishDriverInterface(&helper), S_OK);
    EXPECT_EQ(helper.refs, 1u);
    // A helper is already held, so this call succeeds even though stranger offers no helper
    // interface.
    EXPECT_EQ(plugin->PublishDriverInterface(&stranger), S_OK);  // already held
    EXPECT_EQ(plugin->FilterGraphics(nullptr, data, 5), S_OK);
    EXPECT_EQ(helper.bytes, std::string("\1\2\3\4\5", 5));
    helper.limit = 3;
    // The helper takes 3 of the 5 bytes and fails, which FilterGraphics reports as S_FALSE.
    // helper.bytes now holds 8 bytes.
    EXPECT_EQ(plugin->FilterGraphics(nullptr, data, 5), S_FALSE);
    EXPECT_EQ(plugin->DisableDriver(), S_OK);
    EXPECT_EQ(helper.refs, 0u);

    EXPECT_EQ(plugin->PublishDriverInterface(&helper), S_OK);
    EXPECT_EQ(helper.refs, 1u);
    plugin->Release();  // the last release lets the helper go too
    EXPECT_EQ(helper.refs, 0u);
}

// EnableDriver fills in the driver version and a table of 29 hooks. Entry i must carry indexes[i]
// and a non-null function, so the order of the list is checked as well as its contents.
TEST(ComFrame, EnableDriverHandsTheHookTableByIndex) {
    IPrintOemUni* plugin = createPlugin();
    DRVENABLEDATA data{};
    EXPECT_EQ(plugin->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof data, &data), S_OK);
    EXPECT_EQ(data.iDriverVersion, 0x00010000u);
    // ASSERT ends the test if the count differs, before the loop reads 29 entries from a shorter
    // table.
    ASSERT_EQ(data.c, 29u);
    const ULONG indexes[] = {12, 13, 19, 18, 20, 23, 14, 15, 16, 17, 31, 33, 32, 24, 35,
                             34, 58, 57, 26, 27, 28, 53, 47, 37, 69, 70, 74, 71, 68};
    for (ULONG i = 0; i < 29; ++i) {
        EXPECT_EQ(data.pdrvfn[i].iFunc, indexes[i]) << i;
        EXPECT_NE(data.pdrvfn[i].pfn, nullptr) << i;
    }
    plugin->Release();
}

}  // namespace
}  // namespace kvx::render
