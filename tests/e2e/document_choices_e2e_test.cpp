// The document sheet's halftoning (半色调), page order (页序) and advanced printing features
// (高级打印功能) on an installed machine: a value chosen and stored through kvx520
// preferences shows again when the sheet is opened anew, and an OK there without a change
// keeps the stored settings. The stored device mode is read as the spooler hands it to a
// job; the sheet on a real display is pictured with what it shows.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "common/oemdev_layout.h"
#include "e2e/desktop_session.h"
#include "e2e/installed_machine.h"
#include "platform/gdi/devmode.h"
#include "platform/spooler/spooler.h"

namespace kvx::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Choice {
    const char* item;
    const char* value;
    // The private settings the value stands for.
    std::int16_t colorEnable, colorOption;  // halftoning; -1: not this item
    std::int16_t pageOrder;                 // -1: not this item
    std::int16_t userSizeFlag;              // -1: not this item
};

const Choice kChoices[] = {
    {"半色调", "超级单元", 1, 0, -1, -1},
    {"半色调", "6x6 抖动", 1, 1, -1, -1},
    {"半色调", "8x8 抖动", 1, 2, -1, -1},
    {"半色调", "自动选择", 0, 2, -1, -1},
    {"页序", "从后向前", -1, -1, 1, -1},
    {"页序", "从前向后", -1, -1, 0, -1},
    {"高级打印功能", "已禁用", -1, -1, -1, 0},
    {"高级打印功能", "已启用", -1, -1, -1, 1},
};

class DocumentChoices : public ::testing::Test {
protected:
    RunResult preferences(const std::string& script) {
        const fs::path file = m.dir() / "script.txt";
        std::ofstream(file, std::ios::binary) << script;
        return runProgram({KVX520_PROGRAM, "--root", m.dir().string(), "preferences", "--printer", "Duorexa",
                           "--headless", file.string()});
    }

    std::vector<std::uint8_t> stored() const {
        auto printer = platform::spooler::openPrinter("Duorexa");
        if (!printer) return {};
        return platform::spooler::getDefaultDevMode(printer->handle()).value_or(std::vector<std::uint8_t>{});
    }

    static std::optional<OEMDEV> privateSettings(const std::vector<std::uint8_t>& devmode) {
        if (devmode.size() != sizeof(platform::DEVMODEW) + sizeof(OEMDEV)) return std::nullopt;
        OEMDEV record;
        std::memcpy(&record, devmode.data() + sizeof(platform::DEVMODEW), sizeof record);
        return record;
    }

    static void expectChoice(const OEMDEV& record, const Choice& choice) {
        if (choice.colorEnable >= 0) {
            EXPECT_EQ(record.ColorEnable, choice.colorEnable);
            EXPECT_EQ(record.ColorOption, choice.colorOption);
        }
        if (choice.pageOrder >= 0) {
            EXPECT_EQ(record.PageOrder, choice.pageOrder);
        }
        if (choice.userSizeFlag >= 0) {
            EXPECT_EQ(record.UserSizeFlag, choice.userSizeFlag);
        }
    }

    InstalledMachine m;
};

TEST_F(DocumentChoices, AStoredValueSurvivesTheNextOkWithoutAChange) {
    ASSERT_EQ(m.installation().status, 0) << m.installation().out << m.installation().err;
    for (const Choice& choice : kChoices) {
        SCOPED_TRACE(std::string(choice.item) + " = " + choice.value);
        const RunResult chosen = preferences("choose " + std::string(choice.item) + " = " + choice.value + "\nok\n");
        ASSERT_EQ(chosen.status, 0) << chosen.err;
        const auto afterChoice = privateSettings(stored());
        ASSERT_TRUE(afterChoice);
        expectChoice(*afterChoice, choice);

        const RunResult unchanged = preferences("ok\n");
        ASSERT_EQ(unchanged.status, 0) << unchanged.err;
        const auto afterOk = privateSettings(stored());
        ASSERT_TRUE(afterOk);
        expectChoice(*afterOk, choice);
    }
}

TEST_F(DocumentChoices, TheSheetOnADisplayShowsTheStoredValues) {
    ASSERT_EQ(m.installation().status, 0) << m.installation().out << m.installation().err;
    const RunResult chosen = preferences("choose 半色调 = 8x8 抖动\nchoose 页序 = 从后向前\nchoose 高级打印功能 = 已禁用\nok\n");
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    const std::vector<std::uint8_t> before = stored();

    std::string error;
    auto display = XDisplay::start(&error);
    ASSERT_TRUE(display) << error;
    const auto desktop = display->enter();
    auto sheet = platform::ChildProcess::start(
        {KVX520_PROGRAM, "--root", m.dir().string(), "preferences", "--printer", "Duorexa"}, &error);
    ASSERT_TRUE(sheet) << error;
    ASSERT_TRUE(waitFor([&] { return display->xdotool({"search", "--onlyvisible", "--name", "打印首选项"}); }, 60s))
        << sheet->errorOutput();
    std::this_thread::sleep_for(1s);  // painted
    const fs::path picture = fs::path(KVX_TEST_OUTPUT_DIR) / "document_sheet_stored_choices.png";
    EXPECT_TRUE(display->screenshot("打印首选项", picture)) << picture;

    // Closed with Escape: nothing is stored.
    // On a busy machine the focus wait can give up after the key went out and closed the
    // sheet; the window gone is the sign that it was taken.
    ASSERT_TRUE(waitFor(
        [&] {
            return display->xdotool(
                       {"search", "--onlyvisible", "--name", "打印首选项", "windowfocus", "--sync", "key", "Escape"}) ||
                   !display->xdotool({"search", "--onlyvisible", "--name", "打印首选项"});
        },
        60s));
    const std::optional<int> status = waitEnded(*sheet, 30s);
    ASSERT_TRUE(status) << sheet->errorOutput();
    EXPECT_EQ(*status, 0) << sheet->errorOutput();
    EXPECT_EQ(stored(), before);
}

}  // namespace
}  // namespace kvx::e2e
