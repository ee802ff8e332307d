// The installer wizard's texts, as the person reads them.
#pragma once

#include <array>

namespace kvx::installer::wizard {

// The sheet caption and the page caption differ only in the words after the shared name: the sheet
// caption ends in "installer", the page caption in "install/uninstall wizard".
inline constexpr const char* kSheetCaption = "Duorexa驱动安装程序";
inline constexpr const char* kPageCaption = "Duorexa驱动安装/卸载向导";
// This string is kept exactly as written; the name is matched character for character, so changing
// any character yields a different name.
inline constexpr const char* kMutexName = "Z/UV4410Uvaza.exe";

// There are four step labels, in wizard order, each with two leading spaces for indentation.
inline constexpr std::array<const char*, 4> kStepTexts{"  1.欢迎", "  2.选择驱动", "  3.安装", "  4.完成"};

// Pictures and prompts of our own (the welcome picture's text, the pages' headings).
inline constexpr const char* kWelcomeTitle = "欢迎使用Duorexa驱动安装/卸载向导";
// The three welcome lines are separate strings, one per visual line, and they are meant to be
// shown one under another after kWelcomeTitle.
inline constexpr const char* kWelcomeLine1 = "本向导将在这台计算机上安装或卸载打印机的";
inline constexpr const char* kWelcomeLine2 = "本地(USB)打印驱动和网络打印驱动。";
inline constexpr const char* kWelcomeLine3 = "单击“下一步”继续。";
inline constexpr const char* kOperationPrompt = "请选择要进行的操作：";
inline constexpr const char* kSelectPrompt = "请选择驱动：";

// Welcome page.
inline constexpr const char* kAntivirusText = "为确保您的打印机可正常安装，请关闭杀毒软件。";
inline constexpr const char* kAntivirusCaption = "安全通知";

// Add or remove.
inline constexpr const char* kAddText = "添加";
inline constexpr const char* kRemoveText = "卸载";
inline constexpr const char* kDescriptionGroup = "描述";
// Both descriptions end in two newlines, as do the kBoxDescriptions entries.
inline constexpr const char* kAddDescription = "添加驱动。\n\n";
inline constexpr const char* kRemoveDescription = "卸载驱动。\n\n";

// Driver selection.
inline constexpr std::array<const char*, 4> kAddBoxTexts{"安装本地打印驱动", "安装网络打印驱动", "安装本地扫描驱动",
                                                         "安装网络扫描驱动"};
// kAddBoxTexts, kRemoveBoxTexts and kBoxDescriptions are parallel arrays of four, all in the same
// order: local print, network print, local scan, network scan. An index picks the same driver in
// all three, so an entry added to or moved in one must change in the others.
inline constexpr std::array<const char*, 4> kRemoveBoxTexts{"卸载本地打印驱动", "卸载网络打印驱动",
                                                            "卸载本地扫描驱动", "卸载网络扫描驱动"};
inline constexpr const char* kOperationGroup = "选择操作";
inline constexpr const char* kDriverGroup = "驱动描述";
inline constexpr std::array<const char*, 4> kBoxDescriptions{
    "本地打印驱动提供本地打印支持。\n\n", "网络打印驱动提供网络打印支持。\n\n", "本地扫描驱动提供本地扫描支持。\n\n",
    "网络扫描驱动提供网络扫描支持。\n\n"};
// The caption here is a model name, not the wizard caption used by the other boxes.
inline constexpr const char* kNothingSelectedText = "未选择任何操作！请选择安装/卸载本地打印驱动选项";
inline constexpr const char* kNothingSelectedCaption = "KVX520DLSetup";
// Progress texts end in "!", whereas dialog texts end in "！" or "。".
inline constexpr const char* kUpdatingHardware = "正在更新硬件信息!";
inline constexpr const char* kNoDeviceText =
    "未找到Duorexa！请确认打印机通电且USB线正确连接后，重新安装驱动软件，并关闭系统弹出的找到新的硬件向导。";
inline constexpr const char* kNoDeviceCaption = "Duorexa驱动安装";

// Progress page.
inline constexpr const char* kClearingTraces = "正在清除驱动痕迹!";
// Install and remove results come in local/network pairs, with matching success and failure texts
// for each kind.
inline constexpr const char* kLocalInstallFailed = "本地打印驱动安装失败!";
inline constexpr const char* kNetworkInstallFailed = "网络打印驱动安装失败!";
inline constexpr const char* kLocalXpOnly = "本地打印驱动仅支持Windows XP操作系统!";
inline constexpr const char* kLocalInstalled = "本地打印驱动安装成功!";
inline constexpr const char* kDeviceNotFound = "找不到指定设备!";
// kCheckCable followed by kCloseHardwareWizard gives exactly the tail of kNoDeviceText after its
// first "！". They are split so the progress page can use one line each.
inline constexpr const char* kCheckCable = "请确认打印机通电且USB线正确连接后，重新安装驱动软件，";
inline constexpr const char* kCloseHardwareWizard = "并关闭系统弹出的找到新的硬件向导。";
inline constexpr const char* kErrorCode = "错误代码：";
inline constexpr const char* kNetworkXpOnly = "网络打印驱动仅支持Windows XP操作系统!";
inline constexpr const char* kNetworkInstalled = "网络打印驱动安装成功!";
inline constexpr const char* kLocalRemoved = "本地打印驱动卸载成功!";
inline constexpr const char* kLocalRemoveFailed = "本地打印驱动卸载失败!";
inline constexpr const char* kNetworkRemoved = "网络打印驱动卸载成功!";
inline constexpr const char* kNetworkRemoveFailed = "网络打印驱动卸载失败!";

// Finish page.
inline constexpr const char* kManualText = "说 明 书";
inline constexpr const char* kRestartText = "立即重新启动计算机";
inline constexpr const char* kFinishText = "完成";
// This is a relative path, so it resolves against the process's current directory, not the
// executable's folder.
inline constexpr const char* kManualPath = ".\\file\\RAD520ER_使用说明书.pdf";

// Address dialog.
inline constexpr const char* kIpCaption = "设置网络打印机";
inline constexpr const char* kIpPrompt = "请输入网络打印机IP地址：";
// The IP warning has its own short caption, separate from kIpCaption.
inline constexpr const char* kIpErrorText = "IP输入错误，请重新输入！";
inline constexpr const char* kIpErrorCaption = "警告";

}  // namespace kvx::installer::wizard
