// kvx520 printer: the machine's installed printers.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "apps/kvx520/commands.h"
#include "apps/kvx520/printable.h"
#include "common/build_profile.h"
#include "common/settings.h"
#include "platform/base/last_error.h"
#include "platform/devices/usb_print.h"
#include "platform/spooler/spooler.h"
#include "spooler_path/driver_setup.h"
#include "spooler_path/orphans.h"

#ifndef KVX_BUILD_PLUGIN_DIR
// Empty defaults leave bare file names, looked up in the working directory.
#define KVX_BUILD_PLUGIN_DIR ""
#endif
#ifndef KVX_SOURCE_GPD_DIR
#define KVX_SOURCE_GPD_DIR ""
#endif

namespace kvx::apps {

namespace {

namespace spooler = platform::spooler;

constexpr const char* kPrinterUsage =
    "usage: kvx520 printer [--root DIR] add NAME --port PORT [--build usb|net] [--default]\n"
    "                                   [--driver-dir DIR]\n"
    "       kvx520 printer [--root DIR] list\n"
    "       kvx520 printer [--root DIR] default NAME\n"
    "       kvx520 printer [--root DIR] delete NAME\n"
    "\n"
    "add      installs the build's driver (render plug-in and printer description of this build\n"
    "         tree, or of --driver-dir) with its language monitor when needed, the port, and the\n"
    "         printer NAME; --default makes it the default printer. PORT is one of\n"
    "           tcp:HOST[:PORT]  a network printer (dotted IPv4 or localhost, PORT default 9100);\n"
    "                            the port's name is the address\n"
    "           usb              the first USB printer present, on the next free port USBnnn\n"
    "           usb:DEVICE-PATH  that USB printer interface\n"
    "           file:PATH        a file that each job is written to (a Windows path in the root)\n"
    "list     one line per printer: name, driver, port, jobs, and * for the default printer\n"
    "default  makes NAME the default printer\n"
    "delete   removes NAME with its waiting jobs (the driver and port stay)\n";

// Usage errors end the printer command with status 2.
int usageError(const std::string& text) {
    std::fprintf(stderr, "kvx520 printer: %s\n(run 'kvx520 printer --help')\n", text.c_str());
    return 2;
}

// Reads the platform's last error, so it must follow the failed spooler call with no other call in
// between.
int spoolerFailed() {
    std::fprintf(stderr, "kvx520 printer: %s\n", spooler::errorText(platform::lastError()).c_str());
    return 1;
}

// Picks the first unused name from USB001 upward. The 8-byte buffer holds "USB", three digits and
// the terminator. When all 999 names exist, USB999 is returned anyway.
std::string nextUsbPortName() {
    for (int n = 1; n < 1000; ++n) {
        char name[8];
        std::snprintf(name, sizeof name, "USB%03d", n);
        if (!spooler::findPort(name)) return name;
    }
    return "USB999";
}

std::optional<spooler::PortInfo> parsePort(const std::string& text, std::string* error) {
    spooler::PortInfo port;
    if (text.rfind("tcp:", 0) == 0) {
        std::string host = text.substr(4);
        port.kind = spooler::PortKind::Tcp;
        if (auto colon = host.find(':'); colon != std::string::npos) {
            const std::string number = host.substr(colon + 1);
            // stoi runs only after the text is known to be one to five digits, so it cannot throw
            // or overflow.
            if (number.empty() || number.size() > 5 || number.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(number) < 1 || std::stoi(number) > 65535) {
                *error = "bad port number in " + text;
                return std::nullopt;
            }
            port.tcpPort = static_cast<std::uint16_t>(std::stoi(number));
            host.resize(colon);
        }
        if (host == "localhost") host = "127.0.0.1";
        if (!isIpv4Address(host)) {
            *error = "tcp: takes a dotted IPv4 address or localhost";
            return std::nullopt;
        }
        port.address = host;
        port.name = port.tcpPort == 9100 ? host : host + ":" + std::to_string(port.tcpPort);
        return port;
    }
    if (text == "usb" || text.rfind("usb:", 0) == 0) {
        port.kind = spooler::PortKind::Usb;
        // Plain "usb:" with nothing after it is handled like "usb" and picks the first present
        // printer.
        if (text.size() > 4) {
            port.device = text.substr(4);
        } else {
            auto devices = platform::devices::enumerateUsbPrintDevices();
            // Only the first interface path of the first enumerated device is used.
            if (!devices || devices->empty() || devices->front().interfacePaths.empty()) {
                *error = "no USB printer is present";
                return std::nullopt;
            }
            port.device = devices->front().interfacePaths.front();
        }
        // Even an explicit device path gets the next free USBnnn name.
        port.name = nextUsbPortName();
        return port;
    }
    // "file:" with an empty path is rejected by the final error below.
    if (text.rfind("file:", 0) == 0 && text.size() > 5) {
        port.kind = spooler::PortKind::File;
        port.file = text.substr(5);
        port.name = port.file;
        return port;
    }
    *error = "--port takes tcp:HOST[:PORT], usb, usb:DEVICE-PATH or file:PATH";
    return std::nullopt;
}

int add(const std::vector<std::string>& args) {
    std::string name;
    std::optional<std::string> portText;
    Build build = Build::Usb;
    bool makeDefault = false;
    std::optional<std::filesystem::path> driverDir;
    // Starts at 1 to skip the word "add". An option without its value, a second name or an unknown
    // option all fall to "unexpected".
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--port" && i + 1 < args.size()) {
            portText = args[++i];
        } else if (a == "--build" && i + 1 < args.size()) {
            const std::string& v = args[++i];
            if (v != "usb" && v != "net") return usageError("--build takes usb or net");
            build = v == "usb" ? Build::Usb : Build::Network;
        } else if (a == "--default") {
            makeDefault = true;
        } else if (a == "--driver-dir" && i + 1 < args.size()) {
            driverDir = args[++i];
        } else if (!a.empty() && a[0] != '-' && name.empty()) {
            name = a;
        } else {
            return usageError("unexpected '" + a + "'");
        }
    }
    if (name.empty()) return usageError("add takes a printer name");
    if (!spooler::isValidPrinterName(name)) {
        return usageError("'" + printable(name) +
                          "' is not a printer name: 1 to 220 characters, without '\\', ',' or control characters, "
                          "not beginning with '!'");
    }
    if (!portText) return usageError("add takes --port");
    // Nothing is installed on a spooler that cannot be used.
    std::vector<spooler::PrinterInfo2> installed;
    if (!spooler::enumPrinters(installed)) return spoolerFailed();
    std::string error;
    // Parsed only after the spooler has answered, because parsePort itself asks the spooler for
    // free USB port names.
    auto port = parsePort(*portText, &error);
    if (!port) return usageError(error);

    const BuildProfile& profile = profileFor(build);
    const std::filesystem::path dir = driverDir ? *driverDir : std::filesystem::path(KVX_BUILD_PLUGIN_DIR);
    std::filesystem::path library = dir / (std::string(profile.renderPluginName) + ".so");
    // The order is name plus ".so" first, then the plug-in file, which is the reverse of
    // locateDriver in the print command.
    if (!std::filesystem::exists(library)) library = dir / profile.renderPluginFile;
    std::filesystem::path gpd = (driverDir ? *driverDir : std::filesystem::path(KVX_SOURCE_GPD_DIR)) / profile.driverGpdFile;
    if (!std::filesystem::exists(library) || !std::filesystem::exists(gpd)) {
        std::fprintf(stderr, "kvx520 printer: no render plug-in and printer description of the %s build in %s\n",
                     build == Build::Usb ? "usb" : "net", dir.string().c_str());
        return 1;
    }
    // The printer is installed only if the driver installation succeeded; a driver installed
    // before a failed printer install is not removed.
    if (!spooler_path::installDriver(profile, library, gpd, &error) ||
        !spooler_path::installPrinter(profile, name, *port, &error)) {
        std::fprintf(stderr, "kvx520 printer: %s\n", error.c_str());
        return 1;
    }
    if (makeDefault && !spooler::setDefaultPrinter(name)) {
        std::fprintf(stderr, "kvx520 printer: SetDefaultPrinter failed with error %u\n", platform::lastError());
        return 1;
    }
    // One tab-separated line: printer name, product name and port name.
    std::printf("%s\t%s\t%s\n", name.c_str(), std::string(profile.productName).c_str(), port->name.c_str());
    return 0;
}

}  // namespace

int printerCommand(const std::vector<std::string>& args) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        // With no arguments the usage goes to stderr with status 2; an explicit help request goes
        // to stdout with status 0.
        std::fputs(kPrinterUsage, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    const std::string& verb = args[0];
    if (verb == "add") return add(args);
    if (verb == "list" && args.size() == 1) {
        // Runs before enumeration, so the job counts listed are read after it.
        spooler_path::endOrphanedJobs();
        std::vector<spooler::PrinterInfo2> printers;
        if (!spooler::enumPrinters(printers)) return spoolerFailed();
        // The default printer is marked by an exact name match.
        const auto fallback = spooler::getDefaultPrinter();
        for (const auto& p : printers) {
            // Printer names hold no control characters (isValidPrinterName); port names are
            // Windows paths, shown as they are.
            std::printf("%s\t%s\t%s\t%u%s\n", p.printerName.c_str(), p.driverName.c_str(), p.portName.c_str(), p.jobs,
                        fallback == p.printerName ? "\t*" : "");
        }
        return 0;
    }
    // default and delete each take exactly one NAME.
    if ((verb == "default" || verb == "delete") && args.size() == 2) {
        if (verb == "default") {
            if (spooler::setDefaultPrinter(args[1])) return 0;
        } else if (auto handle = spooler::openPrinter(args[1]); handle && spooler::deletePrinter(handle->handle())) {
            return 0;
        }
        // Only an invalid-name error becomes the "no printer named" message; any other error is
        // reported as the spooler's error text.
        if (platform::lastError() != spooler::ERROR_INVALID_PRINTER_NAME) return spoolerFailed();
        std::fprintf(stderr, "kvx520 printer: no printer named '%s' is installed\n", printable(args[1]).c_str());
        return 1;
    }
    return usageError("unknown or incomplete command");
}

}  // namespace kvx::apps
