// kvx520 print: options, progress and errors of the print command.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "apps/kvx520/commands.h"
#include "common/build_profile.h"
#include "common/settings.h"
#include "platform/fs/paths.h"
#include "platform/process/console.h"
#include "platform/base/sysinfo.h"
#include "print/interrupt.h"
#include "print/options.h"
#include "print/output.h"
#include "print/print.h"
#include "spooler_path/despool.h"

#ifndef KVX_BUILD_PLUGIN_DIR
// An empty default makes the build-tree fallback paths bare file names: path("") / "x.so" is
// "x.so", so it is looked up in the working directory.
#define KVX_BUILD_PLUGIN_DIR ""
#endif
#ifndef KVX_SOURCE_GPD_DIR
#define KVX_SOURCE_GPD_DIR ""
#endif

namespace kvx::apps {

namespace {

constexpr const char* kPrintUsage =
    "usage: kvx520 print [--root DIR] [--printer NAME | -o FILE | --port tcp:HOST[:PORT] | --port usb]\n"
    "                    [options] [--] INPUT...\n"
    "\n"
    "Prints PDF and PostScript files (rendered with Ghostscript), PBM (P4) and PPM (P6) rasters as one\n"
    "job through the build's render plug-in, and sends the job stream to a file or a printer.\n"
    "A raster is the whole paper at the job's resolution (A4 at 600 dpi: 4960x7015, within 2 pixels)\n"
    "or exactly its printable area.\n"
    "\n"
    "output (at most one; none: the machine's default printer):\n"
    "  --printer NAME          queue the job for the installed printer NAME: it waits for the jobs\n"
    "                          before it and prints through the printer's driver, device mode and\n"
    "                          port ('kvx520 queue' lists it, 'kvx520 cancel' cancels it)\n"
    "  -o FILE                 write the job stream to FILE: a new or existing file gets the whole job\n"
    "                          or nothing (an existing one keeps its mode and owner); a symbolic link\n"
    "                          is followed; a device or FIFO (/dev/usb/lp0) is written through; a\n"
    "                          folder, or a file that is one of the inputs, is refused\n"
    "  --port tcp:HOST[:PORT]  send it to a network printer (dotted IPv4 or localhost; PORT default 9100)\n"
    "  --port usb              send it to the first USB printer whose hardware id has the vendor and\n"
    "                          product ids of the machine's settings\n"
    "\n"
    "options (default in brackets):\n"
    "  --build usb|net         which build's plug-in and printer description [usb]\n"
    "  --color | --mono        two-colour (banded, 24 bits a pixel) or monochrome job [--mono]\n"
    "  --dpi 300|600|1200      resolution [600]\n"
    "  --paper NAME|FORMCODE   A4, A3, A5, A6, B4, B5, B6, Letter, Legal, Executive, 16K, 32K, or a\n"
    "                          paper number [A4]\n"
    "  --landscape             landscape orientation [portrait]\n"
    "  --copies N              copies, 1 to 999 [1]\n"
    "  --collate               collate copies [off]\n"
    "  --duplex long|short     two-sided printing, binding on the long or short edge [one-sided]\n"
    "  --toner-save            toner save [off]\n"
    "  --rotate180             turn pages by 180 degrees [off]\n"
    "  --brightness light|normal|dark\n"
    "                          line darkening of monochrome pages [dark, the plug-in's default]\n"
    "  --contrast VALUE        contrast curve exponent for colour pages, 0.0 to 3.0 in steps of 0.1\n"
    "                          (1.5, 2, 0.3) [off]\n"
    "  --scanned               the document is a scanned one (other screen) [off]\n"
    "  --color-rule red|green  which source colours go to the red toner [red]\n"
    "  --zoom PERCENT          zoom ratio [off]\n"
    "  --zoom-paper NAME       zoom onto another paper (names as --paper) [off]\n"
    "  --zoom-to               zoom to fit the zoom paper [off]\n"
    "  --center                centre the zoomed page [upper left]\n"
    "  --poster 2|4            print each page over 2 or 4 sheets [off]\n"
    "  --watermark             print the watermark [off]\n"
    "  --band-lines N          render pages in bands of N lines, 1 to 20000; a band taller than the\n"
    "                          page is the page [colour: 512; monochrome: whole pages]\n"
    "  --no-banding            monochrome pages go whole to the plug-in [on for --mono]\n"
    "  --name DOCUMENT-NAME    document name in the job record [the first input's file name]\n"
    "  --timeout SECONDS       stop the job when rendering takes longer, 1 to 86400; with -o and\n"
    "                          --port [no limit]\n"
    "  --driver-dir DIR        folder with the plug-in library and printer description [the installed\n"
    "                          driver folder of the machine root, else the build tree]\n"
    "  --help                  this text\n"
    "  --                      what follows are file names, even when they start with '-'\n"
    "\n"
    "With an installed printer the build, plug-in and printer description come from its driver.\n"
    "\n"
    "A printer that takes no data for 30 seconds has stopped reading: the job fails.\n"
    "\n"
    "Exit status: 0 when the whole job was delivered, 1 when it failed (nothing is reported as\n"
    "printed), was cancelled or ran out of --timeout, 2 for a usage error. Stopped by SIGINT,\n"
    "SIGTERM or SIGHUP, it removes its partial files, stops Ghostscript and ends by that signal\n"
    "(the shell shows 130, 143 or 129).\n";

// One day in seconds; --timeout values above it are refused by number().
constexpr int kMaxTimeoutSeconds = 86400;
// A job printed through the spooler ends the page being sent and tells the printer when
// stopped; past this the signal ends the command anyway and the next spooler user ends
// the job.
constexpr unsigned kSpoolerStopGraceSeconds = 15;

// Any signal other than SIGINT or SIGHUP is reported as SIGTERM.
const char* signalName(int signal) {
    return signal == SIGINT ? "SIGINT" : signal == SIGHUP ? "SIGHUP" : "SIGTERM";
}

// Returns the usage-error status so that option checks can end the command with a single return
// statement.
int usageError(const std::string& text) {
    std::fprintf(stderr, "kvx520 print: %s\n(run 'kvx520 print --help' for the options)\n", text.c_str());
    return 2;
}

// Reads unsigned decimal digits only, with no sign, spaces or hex. The six-digit cap keeps the
// value at or below 999999, so it cannot overflow int. Leading zeros are accepted: "007" gives 7.
// A value outside [low, high] gives nullopt; with 1..65535, "65536" fails.
std::optional<int> number(const std::string& text, int low, int high) {
    if (text.empty() || text.size() > 6) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

bool locateDriver(const std::filesystem::path& dir, const BuildProfile& profile, print::PrintRequest& request) {
    // The plug-in's file name is tried before its name plus ".so". A candidate counts only if the
    // printer description also exists in the same folder. The request is changed only on a match,
    // and the first match wins.
    for (const std::string& library : {std::string(profile.renderPluginFile), std::string(profile.renderPluginName) + ".so"}) {
        if (std::filesystem::exists(dir / library) && std::filesystem::exists(dir / profile.driverGpdFile)) {
            request.pluginLibrary = dir / library;
            request.printerDescription = dir / profile.driverGpdFile;
            return true;
        }
    }
    return false;
}

void showProgress(const print::Progress& p) {
    if (p.stage == print::Progress::Stage::Rendering) {
        // The carriage return redraws the same terminal line, and the trailing spaces blank out
        // whatever is left of a longer earlier message.
        std::fprintf(stderr, "\rrendering page %d ...                              ", p.page);
    } else {
        std::fprintf(stderr, "\rsending page %d of %d, %llu bytes sent             ", p.page, p.pages,
                     static_cast<unsigned long long>(p.bytesSent));
    }
    std::fflush(stderr);
}

// Used for --printer and for no output option at all; in the second case printer is the empty
// string. Only the inputs and options go to the spooler path, so the driver folder located for the
// other outputs plays no part here.
int printToPrinter(const std::string& printer, const print::PrintRequest& request) {
    spooler_path::PrinterJobRequest job;
    job.printerName = printer;
    job.inputs = request.inputs;
    job.options = request.options;
    job.user = platform::userName();
    const bool terminal = platform::isTerminal(platform::ConsoleStream::Error);
    // Stop handlers and the grace period are set before the job is queued, so a signal that comes
    // while queuing or sending is handled through the spooler path's cleanup.
    print::installStopHandlers();
    print::setStopGrace(kSpoolerStopGraceSeconds);
    const auto result = spooler_path::printThroughSpooler(job, [&](std::uint32_t id) {
        // The job id is shown only on a terminal, so redirected stderr stays quiet on success.
        if (terminal) std::fprintf(stderr, "job %u queued\n", id);
    });
    // A job that failed while a stop signal was being handled ends by the signal too.
    const int signal = result.stopSignal != 0 ? result.stopSignal : print::stopSignal();
    // A stop signal whose job still ended ok falls through and counts as success.
    if (signal != 0 && !result.ok) {
        // Cleaned up as a cancel is: end as the signal would have ended us.
        std::fprintf(stderr, "kvx520 print: stopped by %s; %s\n", signalName(signal), result.error.c_str());
        print::reraiseStopSignal();
        // Reached only if reraising the signal returns; the command then ends with the failure
        // status.
        return 1;
    }
    if (!result.ok) {
        std::fprintf(stderr, "kvx520 print: %s\n", result.error.c_str());
        return 1;
    }
    if (terminal) {
        std::fprintf(stderr, "printed job %u on %s: %d %s\n", result.jobId, result.printerName.c_str(), result.pages,
                     result.pages == 1 ? "page" : "pages");
    }
    return 0;
}

}  // namespace

int printCommand(const std::vector<std::string>& args) {
    print::PrintRequest request;
    print::PrintOptions& o = request.options;
    // Counts every output option given, the same one twice included; more than one is refused
    // after the loop.
    int outputs = 0;
    std::optional<std::string> printer;
    std::optional<std::filesystem::path> driverDir;
    // Zero means no render time limit.
    unsigned timeoutSeconds = 0;
    bool onlyFiles = false;  // after "--"
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the word after the option by advancing i. It returns false when the option is
        // the last word, so the option then fails with its usage message.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        // After "--", every word is an input, even "-h" or a second "--".
        if (onlyFiles) {
            request.inputs.emplace_back(a);
            continue;
        }
        // Options before --help are already parsed, so an error in one of them returns before the
        // help text is printed.
        if (a == "--help" || a == "-h") {
            std::fputs(kPrintUsage, stdout);
            return 0;
        } else if (a == "--build") {
            if (!value(v) || (v != "usb" && v != "net")) return usageError("--build takes usb or net");
            o.build = v == "usb" ? Build::Usb : Build::Network;
        } else if (a == "--printer") {
            if (!value(v) || v.empty()) return usageError("--printer takes a printer name");
            printer = v;
            ++outputs;
        } else if (a == "-o") {
            if (!value(v) || v.empty()) return usageError("-o takes a file name");
            request.output.kind = print::OutputTarget::Kind::File;
            request.output.file = v;
            ++outputs;
        } else if (a == "--port") {
            if (!value(v)) return usageError("--port takes tcp:HOST[:PORT] or usb");
            if (v == "usb") {
                request.output.kind = print::OutputTarget::Kind::Usb;
            } else if (v.rfind("tcp:", 0) == 0) {
                std::string host = v.substr(4);
                const auto colon = host.find(':');
                if (colon != std::string::npos) {
                    auto port = number(host.substr(colon + 1), 1, 65535);
                    if (!port) return usageError("bad port in " + v);
                    request.output.port = static_cast<std::uint16_t>(*port);
                    host.resize(colon);
                }
                // localhost is mapped before the check because isIpv4Address accepts only dotted
                // addresses.
                if (host == "localhost") host = "127.0.0.1";
                if (!isIpv4Address(host)) return usageError("--port tcp: takes a dotted IPv4 address or localhost");
                request.output.kind = print::OutputTarget::Kind::Tcp;
                request.output.host = host;
            } else {
                return usageError("--port takes tcp:HOST[:PORT] or usb");
            }
            ++outputs;
        } else if (a == "--color" || a == "--colour") {
            o.color = true;
        } else if (a == "--mono") {
            o.color = false;
        } else if (a == "--dpi") {
            if (!value(v) || (v != "300" && v != "600" && v != "1200")) return usageError("--dpi takes 300, 600 or 1200");
            // stoi cannot throw here, because v is known to be one of the three accepted texts.
            o.dpi = std::stoi(v);
        } else if (a == "--paper" || a == "--zoom-paper") {
            if (!value(v)) return usageError(a + " takes a paper name");
            auto form = print::paperFormByName(v);
            if (!form) return usageError("unknown paper '" + v + "'");
            // --paper and --zoom-paper share one lookup and differ only in the field they set.
            if (a == "--paper") o.paperForm = *form; else o.zoomPaperForm = *form;
        } else if (a == "--landscape") {
            o.landscape = true;
        } else if (a == "--copies") {
            // Missing value and out-of-range value both become nullopt and give the same message.
            auto n = value(v) ? number(v, 1, 999) : std::nullopt;
            if (!n) return usageError("--copies takes 1 to 999");
            o.copies = *n;
        } else if (a == "--collate") {
            o.collate = true;
        } else if (a == "--duplex") {
            if (!value(v) || (v != "long" && v != "short")) return usageError("--duplex takes long or short");
            // long binding is stored as 1 and short binding as 2.
            o.duplex = v == "long" ? 1 : 2;
        } else if (a == "--toner-save") {
            o.tonerSave = true;
        } else if (a == "--rotate180") {
            o.rotate180 = true;
        } else if (a == "--brightness") {
            if (!value(v) || (v != "light" && v != "normal" && v != "dark")) {
                return usageError("--brightness takes light, normal or dark");
            }
            // light, normal and dark map to 0, 1 and 2.
            o.brightness = v == "light" ? 0 : v == "normal" ? 1 : 2;
        } else if (a == "--contrast") {
            // The text returned by contrastText is stored, not the raw argument, and a value it
            // rejects is a usage error.
            const auto text = value(v) ? print::contrastText(v) : std::nullopt;
            if (!text) return usageError("--contrast takes " + std::string(print::kContrastRange));
            o.contrast = *text;
        } else if (a == "--scanned") {
            o.scanned = true;
        } else if (a == "--color-rule") {
            if (!value(v) || (v != "red" && v != "green")) return usageError("--color-rule takes red or green");
            o.colorRule = v == "red" ? 0 : 1;
        } else if (a == "--zoom") {
            // The accepted range is 1 to 1000 percent.
            auto n = value(v) ? number(v, 1, 1000) : std::nullopt;
            if (!n) return usageError("--zoom takes a percentage");
            o.zoomPercent = *n;
        } else if (a == "--zoom-to") {
            o.zoomTo = true;
        } else if (a == "--center" || a == "--centre") {
            o.center = true;
        } else if (a == "--poster") {
            if (!value(v) || (v != "2" && v != "4")) return usageError("--poster takes 2 or 4");
            o.poster = std::stoi(v);
        } else if (a == "--watermark") {
            o.watermark = true;
        } else if (a == "--band-lines") {
            // The band-line limits come from the print module, so the check and its message follow
            // any change there.
            auto n = value(v) ? number(v, print::kMinBandLines, print::kMaxBandLines) : std::nullopt;
            if (!n) {
                return usageError("--band-lines takes " + std::to_string(print::kMinBandLines) + " to " +
                                  std::to_string(print::kMaxBandLines) + " lines");
            }
            o.bandLines = *n;
        } else if (a == "--no-banding") {
            o.noBanding = true;
        } else if (a == "--name") {
            if (!value(v)) return usageError("--name takes a document name");
            o.documentName = v;
        } else if (a == "--timeout") {
            auto n = value(v) ? number(v, 1, kMaxTimeoutSeconds) : std::nullopt;
            if (!n) return usageError("--timeout takes 1 to " + std::to_string(kMaxTimeoutSeconds) + " seconds");
            timeoutSeconds = static_cast<unsigned>(*n);
        } else if (a == "--") {
            onlyFiles = true;
        } else if (a == "--driver-dir") {
            if (!value(v)) return usageError("--driver-dir takes a folder");
            driverDir = v;
        } else if (a.size() > 1 && a[0] == '-') {
            return usageError("unknown option '" + a + "'");
        } else {
            request.inputs.emplace_back(a);
        }
    }
    if (outputs > 1) return usageError("give at most one output: --printer NAME, -o FILE, --port tcp:HOST[:PORT] or --port usb");
    if (request.inputs.empty()) return usageError("no input files");
    // bandLines is nonzero only when --band-lines was given, because its minimum is above zero.
    if (o.noBanding && o.bandLines) return usageError("--band-lines and --no-banding exclude each other");
    // No output option, or --printer, goes through the spooler. There is no render timer on that
    // path, so --timeout is refused there; the other outputs continue below.
    if (outputs == 0 || printer) {
        if (timeoutSeconds != 0) return usageError("--timeout is for jobs sent with -o or --port");
        return printToPrinter(printer.value_or(""), request);
    }

    const BuildProfile& profile = profileFor(o.build);
    // The installed driver folder is the machine's "Windows x64" driver directory with "\3"
    // appended, mapped to a host path.
    const std::filesystem::path installed =
        platform::hostPath(platform::printerDriverDirectory("Windows x64") + "\\3");
    // When --driver-dir is given, only that folder is searched; the build-tree fallback below runs
    // only without it.
    bool found = driverDir ? locateDriver(*driverDir, profile, request)
                           : locateDriver(installed, profile, request);
    if (!found && !driverDir) {
        // Not installed in this machine: the libraries and descriptions of the build tree.
        const std::filesystem::path library = std::filesystem::path(KVX_BUILD_PLUGIN_DIR) /
                                              (std::string(profile.renderPluginName) + ".so");
        const std::filesystem::path gpd = std::filesystem::path(KVX_SOURCE_GPD_DIR) / profile.driverGpdFile;
        if (std::filesystem::exists(library) && std::filesystem::exists(gpd)) {
            request.pluginLibrary = library;
            request.printerDescription = gpd;
            found = true;
        }
    }
    if (!found) {
        // The message names the plug-in's file name, although name plus ".so" was tried as well.
        std::fprintf(stderr, "kvx520 print: no render plug-in %s with its printer description %s in %s\n",
                     std::string(profile.renderPluginFile).c_str(), std::string(profile.driverGpdFile).c_str(),
                     (driverDir ? *driverDir : installed).string().c_str());
        return 1;
    }

    if (request.output.kind == print::OutputTarget::Kind::File) {
        // A refused output file is reported before anything is rendered.
        if (auto refused = print::refuseFileOutput(request.output.file, request.inputs)) {
            std::fprintf(stderr, "kvx520 print: %s\n", refused->c_str());
            return 1;
        }
    }

    print::installStopHandlers();
    // The timer is armed only around printJob, so later reporting cannot be cut short by it; zero
    // arms no limit.
    print::armRenderTimeout(timeoutSeconds);
    const bool terminal = platform::isTerminal(platform::ConsoleStream::Error);
    const print::PrintResult result = print::printJob(request, terminal ? print::ProgressFn(showProgress) : nullptr);
    print::disarmRenderTimeout();
    // Returns the cursor and erases the progress line before the final messages.
    if (terminal) std::fputs("\r\x1b[K", stderr);
    // The stop reason is checked before result.ok, so a stopped job reports the stop rather than
    // the error that the stop caused.
    switch (print::stopRequested()) {
        case print::StopReason::Signal:
            // Everything of the job is gone by now: end as the signal would have ended us.
            std::fprintf(stderr, "kvx520 print: stopped by %s; the job was not completed\n", signalName(print::stopSignal()));
            print::reraiseStopSignal();
            return 1;
        // A timeout ends with status 1, not by a signal.
        case print::StopReason::Timeout:
            std::fprintf(stderr, "kvx520 print: rendering took longer than %u s (--timeout); the job was stopped\n",
                         timeoutSeconds);
            return 1;
        case print::StopReason::None: break;
    }
    if (!result.ok) {
        std::fprintf(stderr, "kvx520 print: %s\n", result.error.c_str());
        return 1;
    }
    if (terminal) {
        std::fprintf(stderr, "printed %d %s, %llu bytes\n", result.pages, result.pages == 1 ? "page" : "pages",
                     static_cast<unsigned long long>(result.bytes));
    }
    return 0;
}

}  // namespace kvx::apps
