// KVX520DLSetup remove: the removal run without the wizard. Removes the USB build (and with
// it the scanner companion), the network build, or both, printing the status lines as they
// change and then the result lines the wizard's progress page would show.
#include <cstdio>
#include <string>

#include "apps/setup/medium_drive.h"
#include "apps/setup/printed_status.h"
#include "apps/setup/setup_commands.h"
#include "installer/remove_sequence.h"
#include "installer/scan_driver.h"
#include "installer/windows_kind.h"
#include "platform/shell/program_start.h"
#include "platform/ui/message_pump.h"

namespace kvx::setup {

namespace {

using installer::CPrintDriver;
using installer::CScanDriver;
using installer::InstallerSession;

int usage() {
    std::fprintf(stderr, "usage: KVX520DLSetup [--root DIR] --medium DIR remove usb|net|both\n");
    return 2;
}

// The progress page's four lines, top to bottom.
struct ResultLines {
    std::string top, status, from, to;
};

void writeUsbResult(std::uint32_t code, ResultLines& lines) {
    if (code == 0) {
        lines.status = "本地打印驱动卸载成功!";
        return;
    }
    lines.status = "本地打印驱动卸载失败!";
    lines.from = "错误代码：";
    lines.top.clear();
    lines.to = std::to_string(code);
}

void writeNetworkResult(std::uint32_t code, ResultLines& lines) {
    lines.from = code == 0 ? "网络打印驱动卸载成功!" : "网络打印驱动卸载失败!";
}

}  // namespace

int runRemoveCommand(int argc, char** argv) {
    std::string medium, selection;
    bool sawCommand = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--medium" && i + 1 < argc) {
            medium = argv[++i];
        } else if (arg == "remove" && !sawCommand) {
            sawCommand = true;
        } else if (sawCommand && selection.empty() && (arg == "usb" || arg == "net" || arg == "both")) {
            selection = arg;
        } else {
            return usage();
        }
    }
    if (medium.empty() || selection.empty()) return usage();
    const bool usb = selection != "net";
    const bool network = selection != "usb";
    const std::string drive = mapMediumDrive(medium);
    if (drive.empty()) {
        std::fprintf(stderr, "KVX520DLSetup: the medium %s is not a folder, or no drive letter is free for it\n",
                     medium.c_str());
        return 1;
    }

    PrintedStatus progress;
    platform::shell::HostProgramStarter starter;
    InstallerSession session;
    session.progress = &progress;
    session.messageBox = [](const platform::ui::MessageBoxRequest& box) {
        std::fprintf(stderr, "[%s] %s\n", box.caption.c_str(), box.text.c_str());
        return static_cast<int>(platform::ui::IDOK);
    };
    session.pumpMessages = [](int ms) { platform::ui::pumpMessages(static_cast<std::uint32_t>(ms)); };
    session.starter = &starter;
    session.currentDirectory = drive;

    CPrintDriver usbDriver(session);
    CPrintDriver networkDriver(session);
    CScanDriver scanner(session);
    usbDriver.windowsKind = installer::ClassifyWindows(usbDriver.windowsKind);
    std::uint32_t usbResult = 0, networkResult = 0;
    if (usb) {
        usbResult = installer::RemovePrintDriver(usbDriver, installer::kUsbBuild);
        if (usbResult == 0) usbResult = scanner.RemoveScanner(installer::kUsbBuild);
    }
    progress.setProgress(0);
    if (network) networkResult = installer::RemovePrintDriver(networkDriver, installer::kNetworkBuild);

    ResultLines lines;
    if (usb) writeUsbResult(usbResult, lines);
    if (network) writeNetworkResult(networkResult, lines);
    for (const std::string* line : {&lines.top, &lines.status, &lines.from, &lines.to}) {
        if (!line->empty()) std::printf("%s\n", line->c_str());
    }
    if (usb) std::printf("usb: %u\n", usbResult);
    if (network) std::printf("net: %u\n", networkResult);
    return (usb && usbResult != 0) || (network && networkResult != 0) ? 1 : 0;
}

}  // namespace kvx::setup
