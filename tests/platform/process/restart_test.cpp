// Restarting a machine root: refused without the shutdown privilege or when the machine
// refuses, recorded with its flags, reason and requester otherwise, and forgotten when the
// logon carries it out.
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/base/last_error.h"
#include "platform/process/restart.h"
#include "support/temp_machine_root.h"

namespace kvx::platform {
namespace {

constexpr std::uint32_t kForcedReboot = EWX_REBOOT | EWX_FORCE;

// Each test gets its own machine root, and TearDown disables the shutdown privilege again so a
// later test starts without it.
class Restart : public ::testing::Test {
protected:
    void TearDown() override { adjustTokenPrivilege(SE_SHUTDOWN_NAME, false); }
    test::TempMachineRoot root;
};

TEST_F(Restart, IsRefusedUntilTheShutdownPrivilegeIsEnabled) {
    setLastError(0);
    EXPECT_FALSE(exitWindowsEx(kForcedReboot, SHTDN_REASON_MAJOR_HARDWARE));
    EXPECT_EQ(lastError(), ERROR_PRIVILEGE_NOT_HELD);
    EXPECT_FALSE(pendingRestart());

    // An unknown privilege name is refused with ERROR_NO_SUCH_PRIVILEGE; only enabling the real
    // shutdown privilege lets the next call through.
    EXPECT_FALSE(adjustTokenPrivilege("SeDebugPrivilegeTypo", true));
    EXPECT_EQ(lastError(), ERROR_NO_SUCH_PRIVILEGE);
    ASSERT_TRUE(adjustTokenPrivilege(SE_SHUTDOWN_NAME, true));
    EXPECT_TRUE(tokenPrivilegeEnabled(SE_SHUTDOWN_NAME));
    ASSERT_TRUE(exitWindowsEx(kForcedReboot, SHTDN_REASON_MAJOR_HARDWARE));

    // The request is stored with the exact flags and reason passed in, plus the pid of this test
    // process and the requester name checked below.
    std::optional<RestartRequest> request = pendingRestart();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->flags, kForcedReboot);
    EXPECT_EQ(request->reason, SHTDN_REASON_MAJOR_HARDWARE);
    EXPECT_EQ(request->requesterPid, static_cast<int>(::getpid()));
    EXPECT_EQ(request->requester, "platform_tests");

    // Clearing the record stands for the logon having carried the restart out; afterwards nothing
    // is pending.
    EXPECT_TRUE(clearPendingRestart());
    EXPECT_FALSE(pendingRestart());
}

TEST_F(Restart, AMachineThatRefusesRestartsRecordsNothing) {
    ASSERT_TRUE(adjustTokenPrivilege(SE_SHUTDOWN_NAME, true));
    // A machine set to refuse restarts fails the call with ERROR_ACCESS_DENIED even though the
    // privilege is held, and records nothing until the refusal is lifted.
    ASSERT_TRUE(setRestartsRefused(true));
    setLastError(0);
    EXPECT_FALSE(exitWindowsEx(kForcedReboot, SHTDN_REASON_MAJOR_HARDWARE));
    EXPECT_EQ(lastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(pendingRestart());

    ASSERT_TRUE(setRestartsRefused(false));
    EXPECT_TRUE(exitWindowsEx(kForcedReboot, SHTDN_REASON_MAJOR_HARDWARE));
    EXPECT_TRUE(pendingRestart());
}

TEST_F(Restart, UnknownFlagsAreInvalid) {
    ASSERT_TRUE(adjustTokenPrivilege(SE_SHUTDOWN_NAME, true));
    setLastError(0);
    // A flag bit outside the known set makes the call fail with ERROR_INVALID_PARAMETER; a reboot
    // combined with a shutdown is rejected too, and neither leaves a request behind.
    EXPECT_FALSE(exitWindowsEx(EWX_REBOOT | 0x1000, 0));
    EXPECT_EQ(lastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(exitWindowsEx(EWX_REBOOT | EWX_SHUTDOWN, 0));
    EXPECT_FALSE(pendingRestart());
}

}  // namespace
}  // namespace kvx::platform
