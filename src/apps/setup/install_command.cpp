// KVX520DLSetup install: the install run without the wizard. The medium is a host folder;
// it is mapped to a drive of the machine (the first free letter from D:), as a disc or a
// share would be, and the installer runs from that drive's root. The folder browser is
// answered with --log-folder; the address dialog with --address.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "apps/setup/medium_drive.h"
#include "apps/setup/printed_status.h"
#include "apps/setup/setup_commands.h"
#include "common/settings.h"
#include "installer/install_sequence.h"
#include "installer/get_path_dialog.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/machine_root.h"
#include "platform/fs/paths.h"
#include "platform/shell/folder_browser.h"
#include "platform/ui/headless.h"
#include "platform/ui/message_pump.h"

namespace kvx::setup {

namespace {

namespace fs = std::filesystem;
using installer::CPrintDriver;
using installer::InstallerSession;

int usage() {
    std::fprintf(stderr,
                 "usage: KVX520DLSetup [--root DIR] --medium DIR install usb|net|both [--log-folder FOLDER] "
                 "[--address A.B.C.D]\n");
    return 2;
}

struct ResultLines {
    std::string top, status, from, to;
};

void writeUsbResult(std::uint32_t code, ResultLines& lines) {
    if (code == installer::kResultWindowsNotAccepted) {
        lines.status = "本地打印驱动仅支持Windows XP操作系统!";
    } else if (code == 0) {
        lines.status = "本地打印驱动安装成功!";
    } else if (code == installer::kResultNoUsbPort) {
        lines.status = "本地打印驱动安装失败!";
        lines.top = "找不到指定设备!";
        lines.from = "请确认打印机通电且USB线正确连接后，重新安装驱动软件，";
        lines.to = "并关闭系统弹出的找到新的硬件向导。";
    } else {
        lines.status = "本地打印驱动安装失败!";
        lines.from = "错误代码：";
        lines.top.clear();
        lines.to = std::to_string(code);
    }
}

void writeNetworkResult(std::uint32_t code, ResultLines& lines) {
    if (code == installer::kResultWindowsNotAccepted) {
        lines.from = "网络打印驱动仅支持Windows XP操作系统!";
    } else if (code == 0) {
        lines.from = "网络打印驱动安装成功!";
    } else {
        lines.from = "网络打印驱动安装失败!";
    }
}

void messageBoxOnStderr(const platform::ui::MessageBoxRequest& box) {
    std::fprintf(stderr, "[%s] %s\n", box.caption.c_str(), box.text.c_str());
}

}  // namespace

int runInstallCommand(int argc, char** argv) {
    std::string medium, selection, logFolder, address;
    bool sawCommand = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--medium" && i + 1 < argc) {
            medium = argv[++i];
        } else if (arg == "--log-folder" && i + 1 < argc) {
            logFolder = argv[++i];
        } else if (arg == "--address" && i + 1 < argc) {
            address = argv[++i];
        } else if (arg == "install" && !sawCommand) {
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
    if (network) {
        if (address.empty()) address = loadSettings().defaultPrinterAddress;
        if (!isIpv4Address(address)) {
            std::fprintf(stderr, "KVX520DLSetup: %s is not an IPv4 address (A.B.C.D)\n", address.c_str());
            return 2;
        }
    }
    std::error_code ec;
    if (!fs::is_directory(medium, ec)) {
        std::fprintf(stderr, "KVX520DLSetup: the medium %s is not a folder\n", medium.c_str());
        return 1;
    }
    const std::string drive = mapMediumDrive(medium);
    if (drive.empty()) {
        std::fprintf(stderr, "KVX520DLSetup: no free drive letter in the machine for the medium\n");
        return 1;
    }
    // The maker's settings reach the machine with the first installation; later ones keep
    // what the machine has.
    const std::string settingsFile = settingsFilePath();
    if (!platform::fileExists(settingsFile)) {
        fs::create_directories(platform::hostPath(settingsFile).parent_path(), ec);
        platform::copyFile(platform::joinWindowsPath(drive, installer::kSettingsFileOnMedium), settingsFile, true);
    }

    platform::shell::ScriptedFolderBrowser browser;
    if (!logFolder.empty()) {
        browser.answer(logFolder);
        browser.answer(logFolder);
        platform::shell::setFolderBrowser(&browser);
    }

    PrintedStatus progress;
    platform::shell::HostProgramStarter starter;
    InstallerSession session;
    session.progress = &progress;
    session.messageBox = [](const platform::ui::MessageBoxRequest& box) {
        messageBoxOnStderr(box);
        return static_cast<int>(platform::ui::IDOK);
    };
    session.pumpMessages = [](int ms) { platform::ui::pumpMessages(static_cast<std::uint32_t>(ms)); };
    session.starter = &starter;
    session.runAndWait = [](const std::string& commandLine) {
        int status = 0;
        return static_cast<std::uint32_t>(platform::shell::runAndWait(commandLine, &status));
    };
    session.currentDirectory = drive;
    // Dialog 136 answered as a person would: "浏览" (the folder browser gives --log-folder),
    // then OK. A folder it refuses leaves the dialog open, which then counts as cancelled;
    // cancelling ends the installer at once with exit code 0.
    platform::ui::Resources resources;
    platform::ui::HeadlessUi dialogs(resources);
    dialogs.onModal(installer::IDD_GETPATH, [](platform::ui::Dialog& dialog) {
        dialog.send(platform::ui::Message::command(installer::IDC_BROWSE, platform::ui::BN_CLICKED));
        dialog.send(platform::ui::Message::command(platform::ui::IDOK, platform::ui::BN_CLICKED));
    });
    std::size_t boxesPrinted = 0;
    session.chooseLogFolder = [&dialogs, &boxesPrinted](int build) -> std::optional<std::string> {
        const installer::LogFolderAnswer answer = installer::ChooseLogFolder(build, dialogs);
        const auto& boxes = dialogs.messageBoxes().shown();
        for (; boxesPrinted < boxes.size(); ++boxesPrinted) messageBoxOnStderr(boxes[boxesPrinted]);
        if (answer.result != 0) {
            std::printf("the print-log folder was not chosen; the installer ends\n");
            std::fflush(stdout);
            std::exit(0);
        }
        return answer.folder;
    };

    CPrintDriver usbDriver(session);
    CPrintDriver networkDriver(session);
    ResultLines lines;
    usbDriver.windowsKind = installer::ClassifyWindows(usbDriver.windowsKind);
    session.bothBuilds = usb && network;
    std::uint32_t usbResult = 0, networkResult = 0;
    if (usb) {
        session.logFolder = *session.chooseLogFolder(installer::kUsbBuild);
        usbResult = installer::InstallPrintDriver(usbDriver, installer::kUsbBuild);
        if (usbResult != 0) std::printf("本地打印驱动安装失败!\n");
    }
    progress.setProgress(0);
    networkDriver.windowsKind = installer::ClassifyWindows(networkDriver.windowsKind);
    if (network) {
        session.networkAddress = address;
        networkDriver.portName = address;
        networkResult = networkDriver.AddNetworkPort();
        if (networkResult == 0) networkResult = installer::InstallPrintDriver(networkDriver, installer::kNetworkBuild);
        if (networkResult != 0) std::printf("网络打印驱动安装失败!\n");
    }
    if (usb) writeUsbResult(usbResult, lines);
    if (network) writeNetworkResult(networkResult, lines);
    for (const std::string* line : {&lines.top, &lines.status, &lines.from, &lines.to}) {
        if (!line->empty()) std::printf("%s\n", line->c_str());
    }
    if (usb) std::printf("usb: %u\n", usbResult);
    if (network) std::printf("net: %u\n", networkResult);
    platform::shell::setFolderBrowser(nullptr);
    return (usb && usbResult != 0) || (network && networkResult != 0) ? 1 : 0;
}

}  // namespace kvx::setup
