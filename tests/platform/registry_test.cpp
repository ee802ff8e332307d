#include <gtest/gtest.h>

#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "support/temp_machine_root.h"

namespace kvx::platform::registry {
namespace {

TEST(Registry, ValuesByKeyAndNameWithoutRegardToCase) {
    test::TempMachineRoot root;
    EXPECT_EQ(readString(Hive::LocalMachine, "Software\\Vendor", "Path", 260), std::nullopt);
    ASSERT_TRUE(writeString(Hive::LocalMachine, "Software\\Vendor\\App Paths\\X.EXE", "Path", "C:\\Program Files\\X;"));
    EXPECT_EQ(readString(Hive::LocalMachine, "SOFTWARE\\vendor\\app paths\\x.exe", "PATH", 260),
              std::optional<std::string>("C:\\Program Files\\X;"));
    EXPECT_EQ(readString(Hive::CurrentUser, "Software\\Vendor\\App Paths\\X.EXE", "Path", 260), std::nullopt);
    // The default value, an empty value, the buffer cut.
    ASSERT_TRUE(writeString(Hive::CurrentUser, "Software\\K", "", "默认"));
    ASSERT_TRUE(writeString(Hive::CurrentUser, "Software\\K", "Empty", ""));
    EXPECT_EQ(readString(Hive::CurrentUser, "Software\\K", "", 260), std::optional<std::string>("默认"));
    EXPECT_EQ(readString(Hive::CurrentUser, "Software\\K", "Empty", 260), std::optional<std::string>(""));
    EXPECT_EQ(readString(Hive::LocalMachine, "Software\\Vendor\\App Paths\\X.EXE", "Path", 5),
              std::optional<std::string>("C:\\P"));
    // The hive is a file in the root that another process reads the same way.
    EXPECT_EQ(profile::readText(hivePath(Hive::LocalMachine), "software\\vendor\\App Paths\\x.exe", "path", "", 260),
              "C:\\Program Files\\X;");
}

}  // namespace
}  // namespace kvx::platform::registry
