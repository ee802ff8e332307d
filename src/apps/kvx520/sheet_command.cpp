// kvx520 preferences / properties: an installed printer's document sheet (printing
// preferences) and device sheet (printer properties), shown by the settings UI plug-in of
// the printer's driver. OK stores the sheet's device mode as the printer's default device
// mode, which every later job of the printer starts from; Cancel stores nothing.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apps/kvx520/commands.h"
#include "apps/kvx520/sheet_script.h"
#include "common/build_profile.h"
#include "common/shared_state.h"
#include "platform/base/codepage.h"
#include "platform/base/last_error.h"
#include "platform/com/inproc_server.h"
#include "platform/fs/paths.h"
#include "platform/spooler/spooler.h"
#include "platform/ui/headless.h"
#include "platform/unidrv/ui_host.h"
#include "settings_ui/settings_ui.h"
#include "spooler_path/language_monitor.h"
#ifdef KVX_HAVE_QT
#include "platform/ui/qt/qt_display.h"
#include "platform/ui/qt/qt_ui.h"
#endif

#ifndef KVX_BUILD_UI_PLUGIN_DIR
// Empty when the build does not define it, so the fallback plug-in path below becomes relative to
// the working directory.
#define KVX_BUILD_UI_PLUGIN_DIR ""
#endif

namespace kvx::apps {

namespace {

namespace spooler = platform::spooler;
namespace unidrv = platform::unidrv;

// Document opens the printing preferences and Device the printer properties; the kind also picks
// the command name used in messages.
enum class SheetKind { Document, Device };

// Writes the usage of one of the two commands to the given stream.
void usage(SheetKind kind, std::FILE* to) {
    const char* name = kind == SheetKind::Document ? "preferences" : "properties";
    std::fprintf(to,
                 "usage: kvx520 [--root DIR] %s --printer NAME [--headless SCRIPT]\n"
                 "\n"
                 "Opens the %s of the installed printer NAME, shown by its driver's settings UI\n"
                 "plug-in. OK stores the settings as the printer's default device mode (what\n"
                 "'kvx520 print --printer NAME' prints with); Cancel stores nothing.\n"
                 "\n"
                 "  --headless SCRIPT  no window: the actions of the file SCRIPT ('-' for standard\n"
                 "                     input) are done on the sheet, one per line:\n"
                 "                       page TITLE|NUMBER, choose ITEM = VALUE, number ITEM = N,\n"
                 "                       check ITEM on|off, click ID, type ID TEXT, select ID INDEX,\n"
                 "                       show ID, screenshot FILE.png, apply, ok, cancel\n"
                 "                     and 'dialog ID' ... 'end' around the click, type, select,\n"
                 "                     show and screenshot lines that work dialog ID each time a\n"
                 "                     page opens it\n"
                 "                     (840 the administrator password, 841 the password change);\n"
                 "                     message boxes are answered with their first button and\n"
                 "                     written to standard error. A script that ends without ok\n"
                 "                     or cancel cancels.\n",
                 name, kind == SheetKind::Document ? "printing preferences (document sheet)"
                                                   : "printer properties (device sheet)");
}

// Prints the message and the full usage on stderr and returns exit code 2.
int usageError(SheetKind kind, const std::string& text) {
    std::fprintf(stderr, "kvx520 %s: %s\n", kind == SheetKind::Document ? "preferences" : "properties", text.c_str());
    usage(kind, stderr);
    return 2;
}

// Prints only the message on stderr and returns exit code 1, for failures after the arguments were
// accepted.
int failure(SheetKind kind, const std::string& text) {
    std::fprintf(stderr, "kvx520 %s: %s\n", kind == SheetKind::Document ? "preferences" : "properties", text.c_str());
    return 1;
}

// Returns the build profile, USB or network, whose product name equals the driver name; null means
// the driver is neither, and the sheet is refused.
const BuildProfile* profileOfDriver(const std::string& driverName) {
    for (Build build : {Build::Usb, Build::Network}) {
        if (profileFor(build).productName == driverName) return &profileFor(build);
    }
    return nullptr;
}

// The settings UI plug-in of the driver: installed beside the driver, else this build tree's.
std::filesystem::path uiPluginLibrary(const BuildProfile& profile) {
    // The x64 driver folder of the machine state, turned from a Windows path into a path on the
    // host file system.
    const std::filesystem::path installed =
        platform::hostPath(platform::joinWindowsPath(state::driverFolder(platform::kEnvironmentX64), profile.uiPluginFile));
    if (std::filesystem::exists(installed)) return installed;
    // A uiPluginName of N gives KVX_BUILD_UI_PLUGIN_DIR/N.so, or plain "N.so" when that directory
    // is empty.
    return std::filesystem::path(KVX_BUILD_UI_PLUGIN_DIR) / (std::string(profile.uiPluginName) + ".so");
}

// Loads the driver's description and settings UI plug-in, opens the chosen sheet on the printer's
// stored device mode, and runs it from a script or in a window. The result is stored as the
// default device mode only on OK; Cancel also returns 0.
int runSheet(SheetKind kind, const std::vector<std::string>& args) {
    std::string printerName;
    std::optional<std::string> scriptFile;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            usage(kind, stdout);
            return 0;
        }
        // A repeated --printer or --headless keeps the last value.
        if (a == "--printer" && i + 1 < args.size()) {
            printerName = args[++i];
        } else if (a == "--headless" && i + 1 < args.size()) {
            scriptFile = args[++i];
        } else {
            return usageError(kind, "unexpected '" + a + "'");
        }
    }
    if (printerName.empty()) return usageError(kind, "--printer NAME is needed");
#ifdef KVX_HAVE_QT
    // A display is needed only without --headless, and the check comes before any printer is
    // opened.
    if (!scriptFile && !platform::ui::qt::hasDisplay()) {
        return failure(kind, std::string(platform::ui::qt::noDisplayReason()) + " to show the sheet on; use --headless SCRIPT");
    }
#endif

    auto printer = spooler::openPrinter(printerName);
    if (!printer) return failure(kind, "no printer named '" + printerName + "' is installed");
    auto info = spooler::getPrinter(printer->handle());
    auto driver = spooler::getPrinterDriver(printer->handle());
    // Both are needed: the driver name picks the profile, and the driver's data file gives the
    // description.
    if (!info || !driver) return failure(kind, "the printer's driver cannot be read");
    const BuildProfile* profile = profileOfDriver(info->driverName);
    if (profile == nullptr) return failure(kind, "the printer's driver '" + info->driverName + "' is not a Duorexa driver");

    // The device functions page talks to the printer through printer data queries, which
    // only reach it when this process has the printer's spooler path in place.
    spooler_path::registerWithSpooler();

    std::string error;
    // The data file is a Windows path, so it is mapped to the host file system before loading.
    auto description = unidrv::PrinterDescription::load(platform::hostPath(driver->dataFile), &error);
    if (!description) return failure(kind, "printer description " + error);
    const std::filesystem::path library = uiPluginLibrary(*profile);
    auto server = platform::InProcServer::load(library, &error);
    if (!server) return failure(kind, "settings UI plug-in " + library.string() + ": " + error);
    unidrv::UiHostOptions options;
    options.clsid = settings_ui::CLSID_OEMUI;
    options.printerName = platform::utf8ToUtf16(printerName);
    options.description = std::make_shared<const unidrv::PrinterDescription>(std::move(*description));
    auto host = unidrv::UnidrvUiHost::create(std::move(*server), options, &error);
    if (!host) return failure(kind, "settings UI plug-in: " + error);

    // An unreadable or empty stored device mode falls back to the host's own default, so the sheet
    // always starts from some device mode.
    const std::vector<std::uint8_t> stored = spooler::getDefaultDevMode(printer->handle()).value_or(std::vector<std::uint8_t>{});
    const std::vector<std::uint8_t> start = stored.empty() ? host->defaultDevMode() : stored;

    std::optional<std::vector<std::uint8_t>> result;
    platform::ui::Resources noResources;
    if (scriptFile) {
        auto script = readSheetScript(*scriptFile, &error);
        if (!script) return failure(kind, "cannot read the script " + error);
        // Stands in for windows: it records message boxes and runs the dialog handlers the script
        // registers.
        platform::ui::HeadlessUi headless(noResources);
        auto sheet = kind == SheetKind::Document ? host->openDocumentSheet(start, headless)
                                                 : host->openDeviceSheet(start, headless);
        // The sheet is opened before the script runs, since every action works on an open sheet.
        sheet->sheet().open();
        ScriptScreenshots screenshots;
#ifdef KVX_HAVE_QT
        // Screenshots are drawn offscreen by the renderer that shows the sheet to a person.
        std::unique_ptr<platform::ui::qt::QtUi> renderer;
        // The renderer is made only at the first screenshot, so scripts without screenshots never
        // create it.
        auto qt = [&]() -> platform::ui::qt::QtUi& {
            if (!renderer) renderer = std::make_unique<platform::ui::qt::QtUi>(noResources, platform::ui::qt::QtOptions{true, "kvx520"});
            return *renderer;
        };
        screenshots.sheet = [&](platform::ui::PropertySheet& shown, const std::string& file) {
            return qt().renderSheetPng(shown, shown.active(), file);
        };
        screenshots.dialog = [&](platform::ui::Dialog& dialog, const std::string& file) { return qt().drawPng(dialog, file); };
#endif
        const bool done = runSheetScript(sheet->sheet(), *script, &error, &headless, screenshots);
        // Message boxes are reported whether or not the script succeeded.
        for (const auto& box : headless.messageBoxes().shown()) {
            std::fprintf(stderr, "message box %s: %s\n", box.caption.c_str(), box.text.c_str());
        }
        if (!done) {
            // A failed script's sheet is cancelled before finish, so finish yields nothing and the
            // printer is left as it was.
            sheet->sheet().cancel();
            sheet->finish();
            return failure(kind, *scriptFile + " " + error + " (nothing was stored)");
        }
        // A script that ended without ok or cancel leaves the sheet open; cancelling it makes
        // finish report nothing to store.
        if (!sheet->sheet().closed()) sheet->sheet().cancel();
        result = sheet->finish();
    } else {
#ifdef KVX_HAVE_QT
        platform::ui::qt::QtUi qt(noResources);
        auto sheet = kind == SheetKind::Document ? host->openDocumentSheet(start, qt) : host->openDeviceSheet(start, qt);
        // Returns once the person has closed the sheet.
        qt.runSheet(sheet->sheet());
        result = sheet->finish();
#else
        return failure(kind, "this build shows no windows; use --headless SCRIPT");
#endif
    }
    // No result from finish means the sheet was cancelled; that is not an error and exits 0.
    if (!result) {
        std::fprintf(stderr, "cancelled: the printer's settings are unchanged\n");
        return 0;
    }
    if (!spooler::setDefaultDevMode(printer->handle(), *result)) {
        return failure(kind, "SetPrinter failed with error " + std::to_string(platform::lastError()));
    }
    std::fprintf(stderr, "stored the settings of %s\n", printerName.c_str());
    return 0;
}

}  // namespace

int preferencesCommand(const std::vector<std::string>& args) { return runSheet(SheetKind::Document, args); }
int propertiesCommand(const std::vector<std::string>& args) { return runSheet(SheetKind::Device, args); }

}  // namespace kvx::apps
