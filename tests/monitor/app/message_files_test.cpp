#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/message_resource.h"
#include "common/shared_state.h"
#include "monitor/status_table.h"
#include "monitor_fixture.h"

namespace kvx::monitor {
namespace {

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MessageFilesTest : public ::testing::TestWithParam<Build> {
protected:
    test::TempMachineRoot root;
};

// The shipped files as another process reads them: every status has a title and a first
// line, the texts are code page 936 (not UTF-8) on disk, and each build names its printer.
TEST_P(MessageFilesTest, EveryStatusHasItsTexts) {
    const BuildProfile& profile = profileFor(GetParam());
    const std::string file = "C:\\P_RES.DAT";
    std::filesystem::copy_file(testing::shippedMessageFile(profile), root.host(file));
    state::MessageResource messages(file);
    for (const auto& row : statusTable()) {
        SCOPED_TRACE(std::string(row.messageKey));
        auto title = messages.text("FW_MSG", row.messageKey, 64);
        ASSERT_TRUE(title.has_value());
        EXPECT_FALSE(title->empty());
        std::vector<std::string> lines = messages.statusLines(row.messageKey, 512);
        ASSERT_FALSE(lines.empty());
        for (const auto& line : lines) EXPECT_FALSE(line.empty());
    }
    EXPECT_EQ(messages.text("FW_MSG", "V_READYi1", "", 64), "打印机就绪");
    EXPECT_EQ(messages.text("COMMON", "PRINTER_NAME", "", 32), profile.productName);
    EXPECT_EQ(messages.text("DLG_MSG", "T113", "", 260), "其他设置");
    EXPECT_EQ(messages.text("ITEM", "iv804", "", 260), "Dark");
    EXPECT_FALSE(messages.text("WEBSITE", "current", 260).has_value());

    const std::string bytes = fileBytes(testing::shippedMessageFile(profile));
    EXPECT_NE(bytes.find("\xbe\xcd\xd0\xf7"), std::string::npos);  // "就绪" in code page 936
    EXPECT_EQ(bytes.find("\xe5\xb0\xb1"), std::string::npos);      // "就" in UTF-8
    EXPECT_NE(bytes.find("\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Builds, MessageFilesTest, ::testing::Values(Build::Usb, Build::Network));

}  // namespace
}  // namespace kvx::monitor
