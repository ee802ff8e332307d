/*
 * Checks that the message resource reader tells a missing key from a key with an empty value, and
 * checks how it behaves when the file is absent.
 */
#include <gtest/gtest.h>

#include "common/message_resource.h"
#include "support/temp_machine_root.h"

namespace kvx::state {
namespace {

TEST(MessageResourceReader, MissingKeyIsToldFromEmptyValue) {
    test::TempMachineRoot root;
    // Key K has Ki1, an empty Ki2 and Ki4 but no Ki3. statusLines therefore yields {"one", ""}: it
    // stops at the first missing index, so Ki4 is never read.
    root.writeHostFile("C:\\m.dat", "[FW_MSG]\r\nK=Title\r\nKi1=one\r\nKi2=\r\nKi4=four\r\n");
    MessageResource messages("C:\\m.dat");
    EXPECT_EQ(messages.statusLines("K", 512), (std::vector<std::string>{"one", ""}));
    EXPECT_EQ(messages.text("FW_MSG", "Ki2", 64), std::optional<std::string>(""));
    EXPECT_EQ(messages.text("FW_MSG", "Ki3", 64), std::nullopt);
    // For a file that does not exist, statusLines yields no lines and text returns the fallback it
    // was given.
    MessageResource none("C:\\absent.dat");
    EXPECT_TRUE(none.statusLines("K", 512).empty());
    EXPECT_EQ(none.text("FW_MSG", "K", "fallback", 64), "fallback");
}

}  // namespace
}  // namespace kvx::state
