// The result lines of the install and removal runs, case by case as the person reads them:
// which of the four lines each build's result writes, and that a build not selected
// writes nothing.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "installer/wizard/wizard_runs.h"

namespace kvx::installer::wizard::testing {
namespace {

// The progress page's lines as plain strings; the lines start with leftovers of the run's
// progress, which results must not leave behind.
struct Lines final : public RunView {
    std::string top = "进度", status = "进度", from = "C:\\源", to = "C:\\目标";
    int progress = 50;
    bool shown = true;
    void setTopLine(const std::string& text) override { top = text; }
    void setStatusLine(const std::string& text) override { status = text; }
    void setFromLine(const std::string& text) override { from = text; }
    void setToLine(const std::string& text) override { to = text; }
    void setProgress(int position) override { progress = position; }
    void showProgress(bool visible) override { shown = visible; }
};

struct Expected {
    const char* top;
    const char* status;
    const char* from;
    const char* to;
};

struct Case {
    std::optional<int> usb;
    std::optional<int> network;
    Expected lines;
};

void check(const Lines& lines, const Expected& expected) {
    EXPECT_EQ(lines.top, expected.top);
    EXPECT_EQ(lines.status, expected.status);
    EXPECT_EQ(lines.from, expected.from);
    EXPECT_EQ(lines.to, expected.to);
}

TEST(ResultLines, Install) {
    const Case cases[] = {
        {65535, std::nullopt, {"", "本地打印驱动仅支持Windows XP操作系统!", "", ""}},
        {0, std::nullopt, {"", "本地打印驱动安装成功!", "", ""}},
        {61166,
         std::nullopt,
         {"找不到指定设备!", "本地打印驱动安装失败!", "请确认打印机通电且USB线正确连接后，重新安装驱动软件，",
          "并关闭系统弹出的找到新的硬件向导。"}},
        {1797, std::nullopt, {"", "本地打印驱动安装失败!", "错误代码：", "1797"}},
        {std::nullopt, 65535, {"", "", "网络打印驱动仅支持Windows XP操作系统!", ""}},
        {std::nullopt, 0, {"", "", "网络打印驱动安装成功!", ""}},
        {std::nullopt, 57344, {"", "", "网络打印驱动安装失败!", ""}},
        {0, 0, {"", "本地打印驱动安装成功!", "网络打印驱动安装成功!", ""}},
        {65535, 65535, {"", "本地打印驱动仅支持Windows XP操作系统!", "网络打印驱动仅支持Windows XP操作系统!", ""}},
        // The USB build's failure lines hold the from line: the network result moves to the top.
        {255, 0, {"网络打印驱动安装成功!", "本地打印驱动安装失败!", "错误代码：", "255"}},
        {61166,
         57344,
         {"网络打印驱动安装失败!", "本地打印驱动安装失败!", "请确认打印机通电且USB线正确连接后，重新安装驱动软件，",
          "并关闭系统弹出的找到新的硬件向导。"}},
        {std::nullopt, std::nullopt, {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.usb.value_or(-1)) + "/" + std::to_string(c.network.value_or(-1)));
        Lines lines;
        writeInstallResults(c.usb, c.network, lines);
        check(lines, c.lines);
    }
}

TEST(ResultLines, Removal) {
    const Case cases[] = {
        {0, std::nullopt, {"", "本地打印驱动卸载成功!", "", ""}},
        {3001, std::nullopt, {"", "本地打印驱动卸载失败!", "错误代码：", "3001"}},
        {std::nullopt, 0, {"", "", "网络打印驱动卸载成功!", ""}},
        {std::nullopt, 5, {"", "", "网络打印驱动卸载失败!", ""}},
        {0, 0, {"", "本地打印驱动卸载成功!", "网络打印驱动卸载成功!", ""}},
        {2, 0, {"网络打印驱动卸载成功!", "本地打印驱动卸载失败!", "错误代码：", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.usb.value_or(-1)) + "/" + std::to_string(c.network.value_or(-1)));
        Lines lines;
        writeRemovalResults(c.usb, c.network, lines);
        check(lines, c.lines);
    }
}

}  // namespace
}  // namespace kvx::installer::wizard::testing
