// The settings UI plug-in's COM frame and the IPrintOemUI methods that answer on their own,
// in process and through the loaded deliverables.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/last_error.h"
#include "platform/base/trace.h"
#include "platform/com/inproc_server.h"
#include "ui_plugin_fixture.h"

namespace kvx::test {
namespace {

using namespace platform;

// A class ID other than the one the plug-in serves, used to see the request refused.
constexpr CLSID kOtherClass{0xABCE80D7, 0x9F46, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xED}};

// Goes through the class factory as a COM client would. The factory is released at once, and the
// caller owns the single reference on the returned object.
IPrintOemUI* createUi() {
    void* object = nullptr;
    EXPECT_EQ(settings_ui::DllGetClassObject(usbProfile(), settings_ui::CLSID_OEMUI, IID_IClassFactory, &object), S_OK);
    auto* factory = static_cast<IClassFactory*>(object);
    void* ui = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUI, &ui), S_OK);
    factory->Release();
    return static_cast<IPrintOemUI*>(ui);
}

TEST(UiComFrame, OnlyItsClassIsServed) {
    // The out pointer starts non-null so the test can see that a refused request clears it.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(settings_ui::DllGetClassObject(usbProfile(), kOtherClass, IID_IClassFactory, &object),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    IPrintOemUI* ui = createUi();
    ASSERT_NE(ui, nullptr);
    void* other = nullptr;
    EXPECT_EQ(ui->QueryInterface(IID_IPrintOemUni, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    // The count starts at 1 from creation, so AddRef gives 2 and two Releases bring it to 0.
    EXPECT_EQ(ui->AddRef(), 2u);
    EXPECT_EQ(ui->Release(), 1u);
    EXPECT_EQ(ui->Release(), 0u);
}

TEST(UiComFrame, AggregationRefusedAndServerLocksCounted) {
    void* object = nullptr;
    ASSERT_EQ(settings_ui::DllGetClassObject(usbProfile(), settings_ui::CLSID_OEMUI, IID_IClassFactory, &object), S_OK);
    auto* factory = static_cast<IClassFactory*>(object);
    void* ui = nullptr;
    // Passing any outer unknown asks for aggregation, which is refused.
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IPrintOemUI, &ui),
              CLASS_E_NOAGGREGATION);
    // The live factory by itself does not block unloading; only an outstanding LockServer(TRUE)
    // turns the answer to S_FALSE.
    EXPECT_EQ(settings_ui::DllCanUnloadNow(), S_OK);
    factory->LockServer(TRUE);
    EXPECT_EQ(settings_ui::DllCanUnloadNow(), S_FALSE);
    factory->LockServer(FALSE);
    EXPECT_EQ(settings_ui::DllCanUnloadNow(), S_OK);
    factory->Release();
}

TEST(UiComFrame, GetInfoByMode) {
    IPrintOemUI* ui = createUi();
    struct Case {
        DWORD mode;
        DWORD size;
        HRESULT result;
        DWORD needed;
        std::uint32_t error;
        DWORD written;
    } cases[] = {
        {1, 4, S_OK, 4, 0, 0x4D534654},
        {3, 4, S_OK, 4, 0, 1},
        {1, 3, E_FAIL, 4, ERROR_INSUFFICIENT_BUFFER, 0},
        {2, 4, E_FAIL, 0xEEEE, ERROR_INVALID_PARAMETER, 0},
        {4, 4, E_FAIL, 0, ERROR_NOT_SUPPORTED, 0},
    };
    for (const auto& c : cases) {
        DWORD buffer = 0;
        // The sentinel and the cleared last error let each case see only its own writes.
        DWORD needed = 0xEEEE;
        setLastError(0);
        TraceCapture traces;
        EXPECT_EQ(ui->GetInfo(c.mode, &buffer, c.size, &needed), c.result) << c.mode;
        EXPECT_EQ(needed, c.needed) << c.mode;
        if (c.result == S_OK) {
            EXPECT_EQ(buffer, c.written);
        } else {
            EXPECT_EQ(lastError(), c.error) << c.mode;
        }
        if (c.mode == 4) {
            EXPECT_TRUE(traces.contains("UI:  IOemUI::GetInfo() exit mode not supported."));
        }
    }
    ui->Release();
}

TEST(UiComFrame, ColorProfileNeeds32Bytes) {
    IPrintOemUI* ui = createUi();
    std::uint8_t data[64] = {};
    // 31 bytes are one short: the call fails, sets size to 32 and sets the error. The name is 14
    // UTF-16 characters plus a terminator, which is 30 bytes and fits in 32.
    ULONG size = 31;
    ULONG flags = 0;
    EXPECT_EQ(ui->QueryColorProfile(nullptr, nullptr, nullptr, nullptr, QCP_DEVICEPROFILE, data, &size, &flags), E_FAIL);
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(lastError(), ERROR_INSUFFICIENT_BUFFER);
    size = 32;
    EXPECT_EQ(ui->QueryColorProfile(nullptr, nullptr, nullptr, nullptr, QCP_DEVICEPROFILE, data, &size, &flags), S_OK);
    EXPECT_EQ(flags, 2u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data)), u"OEMPROFILE.icm");
    // A query type other than the device profile fails even with room enough.
    EXPECT_EQ(ui->QueryColorProfile(nullptr, nullptr, nullptr, nullptr, 1, data, &size, &flags), E_FAIL);
    ui->Release();
}

TEST(UiComFrame, CommonUIPropAndSheetsRefuseWhatTheyDoNotServe) {
    IPrintOemUI* ui = createUi();
    OEMCUIPPARAM param{};
    // Printer-properties mode is not implemented; an unknown mode such as 7 fails with an
    // invalid-parameter error.
    EXPECT_EQ(ui->CommonUIProp(OEMCUIP_PRNPROP, &param), E_NOTIMPL);
    setLastError(0);
    EXPECT_EQ(ui->CommonUIProp(7, &param), E_FAIL);
    EXPECT_EQ(lastError(), ERROR_INVALID_PARAMETER);

    PROPSHEETUI_INFO info{};
    info.cbSize = sizeof info;
    // A version other than PROPSHEETUI_INFO_VERSION makes the document sheet call fail with a
    // trace, and a null info makes the device sheet call fail the same way.
    info.Version = 0x0101;
    TraceCapture traces;
    EXPECT_EQ(ui->DocumentPropertySheets(&info, 0), E_FAIL);
    EXPECT_TRUE(traces.contains("ERROR UI:  OEMDocumentPropertySheets() ERROR_INVALID_PARAMETER."));
    EXPECT_EQ(ui->DevicePropertySheets(nullptr, 0), E_FAIL);
    EXPECT_TRUE(traces.contains("ERROR UI:  hrOEMDevicePropertySheets() ERROR_INVALID_PARAMETER."));

    info.Version = PROPSHEETUI_INFO_VERSION;
    info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
    PROPSHEETUI_INFO_HEADER header{};
    // Once the version matches, the header request sets Result to 1 and fills in the title; the
    // set-result reason also sets 1, and the icon request sets 0.
    EXPECT_EQ(ui->DocumentPropertySheets(&info, reinterpret_cast<LPARAM>(&header)), S_OK);
    EXPECT_EQ(info.Result, 1u);
    EXPECT_EQ(std::u16string(header.pTitle), u"OEM UI Page");
    info.Reason = PROPSHEETUI_REASON_SET_RESULT;
    SETRESULT_INFO result{sizeof(SETRESULT_INFO), 0, nullptr, 1};
    EXPECT_EQ(ui->DevicePropertySheets(&info, reinterpret_cast<LPARAM>(&result)), S_OK);
    EXPECT_EQ(info.Result, 1u);
    info.Reason = PROPSHEETUI_REASON_GET_ICON;
    EXPECT_EQ(ui->DocumentPropertySheets(&info, 0), S_OK);
    EXPECT_EQ(info.Result, 0u);

    // DevMode fails for an unknown mode, and each of the listed methods returns E_NOTIMPL whatever
    // its arguments.
    EXPECT_EQ(ui->DevMode(9, nullptr), E_FAIL);
    for (auto hr : {ui->DevQueryPrintEx(nullptr, nullptr, nullptr, nullptr), ui->UpgradePrinter(0, nullptr),
                    ui->PrinterEvent(nullptr, 0, 0, 0), ui->DriverEvent(0, 0, nullptr, 0),
                    ui->FontInstallerDlgProc(nullptr, 0, 0, 0), ui->UpdateExternalFonts(nullptr, nullptr, nullptr)}) {
        EXPECT_EQ(hr, E_NOTIMPL);
    }
    ui->Release();
}

// The deliverables themselves, loaded by path and asked for their class as Unidrv asks.
TEST(UiComFrame, DeliverablesServeTheDocumentSheet) {
    // Each library is loaded by path with its own machine root and is asked for the class through
    // the Unidrv UI host.
    for (const char* library : {KVX_USB_UI_PLUGIN, KVX_NET_UI_PLUGIN}) {
        TempMachineRoot root;
        std::string error;
        auto server = InProcServer::load(library, &error);
        ASSERT_TRUE(server) << error;
        unidrv::UiHostOptions options;
        options.clsid = settings_ui::CLSID_OEMUI;
        auto host = unidrv::UnidrvUiHost::create(std::move(*server), options, &error);
        ASSERT_TRUE(host) << error;
        // The private devmode block the host reserves is exactly one OEMDEV.
        EXPECT_EQ(host->privateSize(), sizeof(OEMDEV));
        ui::Resources none;
        ui::HeadlessUi headless(none);
        auto sheet = host->openDocumentSheet(host->defaultDevMode(), headless);
        EXPECT_GE(sheet->tree()->findItem("明亮度"), 0);
        EXPECT_GE(sheet->tree()->findItem("旋转180度"), 0);
        sheet->sheet().open(1);
        ASSERT_NE(sheet->sheet().dialog(1), nullptr);
        // Control 1137 of the opened dialog shows "100" from the default devmode.
        EXPECT_EQ(sheet->sheet().dialog(1)->text(1137), "100");
        sheet->sheet().cancel();
        // After cancel, finish reports false. The sheet is reset before the host is released so
        // that release can return S_OK.
        EXPECT_FALSE(sheet->finish());
        sheet.reset();
        EXPECT_EQ(host->release(), S_OK);
    }
}

}  // namespace
}  // namespace kvx::test
