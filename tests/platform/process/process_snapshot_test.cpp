// The machine's process snapshot and process termination: which processes belong to a
// machine root, and the real status monitor ended from another process, leaving its
// notification-area button behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/base/last_error.h"
#include "platform/fs/machine_root.h"
#include "platform/process/child_process.h"
#include "platform/process/process_snapshot.h"
#include "platform/ui/notification_area.h"
#include "platform/env_guard.h"
#include "support/temp_machine_root.h"

namespace kvx::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::optional<ProcessEntry> findPid(int pid) {
    for (const ProcessEntry& entry : snapshotProcesses()) {
        if (entry.pid == pid) return entry;
    }
    return std::nullopt;
}

// The pid of the child's own process: ChildProcess does not tell it, the snapshot does.
std::optional<ProcessEntry> waitForExe(std::string_view exe, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const ProcessEntry& entry : snapshotProcesses()) {
            if (entry.exeFile == exe) return entry;
        }
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

TEST(ProcessSnapshot, ListsOnlyTheProcessesOfThisMachineRoot) {
    test::TempMachineRoot root;
    fs::path other = root.dir() / "other-machine";
    fs::create_directories(other);
    const std::string ours = root.dir().string();

    // The shell's own executable, whatever /bin/sh links to.
    const std::string shell = fs::canonical("/bin/sh").filename().string();
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        bool listed;
        std::string exe;
    };
    // The shell keeps running beside its sleep (": " after it), so its own arguments stay.
    const Case cases[] = {
        {"root from the environment", {"env", "KVX520_ROOT=" + ours, "sleep", "30"}, true, "sleep"},
        {"another root in the environment", {"env", "KVX520_ROOT=" + other.string(), "sleep", "31"}, false, "sleep"},
        {"--root beats the environment",
         {"env", "KVX520_ROOT=" + other.string(), "sh", "-c", "sleep 32; :", "sh", "--root", ours},
         true,
         shell},
        {"--root=DIR names another root",
         {"env", "KVX520_ROOT=" + ours, "sh", "-c", "sleep 33; :", "sh", "--root=" + other.string()},
         false,
         shell},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto child = ChildProcess::start(c.argv, &error);
        ASSERT_TRUE(child) << error;
        // The process replaces "env" with its program; wait until it has.
        std::this_thread::sleep_for(150ms);
        bool seen = false;
        for (const ProcessEntry& entry : snapshotProcesses()) {
            if (entry.exeFile == c.exe) seen = true;
        }
        EXPECT_EQ(seen, c.listed);
    }
}

TEST(ProcessSnapshot, OpenProcessRefusesProcessesOfOtherRootsAndMissingOnes) {
    test::TempMachineRoot root;
    fs::path other = root.dir() / "elsewhere";
    fs::create_directories(other);
    std::string error;
    auto foreign = ChildProcess::start({"env", "KVX520_ROOT=" + other.string(), "sleep", "30"}, &error);
    ASSERT_TRUE(foreign) << error;
    std::this_thread::sleep_for(150ms);

    // Find the sleeper's pid by looking at the other machine.
    const std::string saved = machineRoot().string();
    selectMachineRoot(other);
    std::optional<ProcessEntry> sleeper = waitForExe("sleep", 3s);
    selectMachineRoot(saved);
    ASSERT_TRUE(sleeper);

    setLastError(0);
    EXPECT_FALSE(ProcessHandle::open(sleeper->pid, PROCESS_TERMINATE));
    EXPECT_EQ(lastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(ProcessHandle::open(0, PROCESS_TERMINATE));
    EXPECT_EQ(lastError(), ERROR_INVALID_PARAMETER);
}

TEST(ProcessSnapshot, AnEndedChildNotYetCollectedIsNotListed) {
    test::TempMachineRoot root;
    std::string error;
    auto child = ChildProcess::start({"sleep", "30"}, &error);
    ASSERT_TRUE(child) << error;
    std::optional<ProcessEntry> sleeper = waitForExe("sleep", 3s);
    ASSERT_TRUE(sleeper);

    auto handle = ProcessHandle::open(sleeper->pid, PROCESS_QUERY_INFORMATION);
    ASSERT_TRUE(handle);
    setLastError(0);
    EXPECT_FALSE(handle->terminate()) << "terminated without the terminate right";
    EXPECT_EQ(lastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(findPid(sleeper->pid));

    auto killer = ProcessHandle::open(sleeper->pid, PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE);
    ASSERT_TRUE(killer);
    ASSERT_TRUE(killer->terminate());
    ASSERT_TRUE(killer->waitEnded(5000));
    // Still a zombie of ours until wait(), but gone from the machine's process list.
    EXPECT_FALSE(findPid(sleeper->pid));
    EXPECT_EQ(child->wait(), -1);
}

#ifdef KVX_USB_STATUS_MONITOR
TEST(ProcessSnapshot, TheInstalledStatusMonitorIsFoundByItsNameAndEndedItsButtonStays) {
    test::TempMachineRoot root;
    // Installed as the installer installs it: a copy of the program under its Windows name.
    const fs::path folder = root.host("C:\\Program Files (x86)\\VARQ\\KVX520DL");
    fs::create_directories(folder);
    const fs::path installed = folder / "RAD520ER_PSM.EXE";
    fs::copy_file(KVX_USB_STATUS_MONITOR, installed);

    test::EnvGuard env({"QT_QPA_PLATFORM"});
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string error;
    auto monitor = ChildProcess::start({installed.string(), "--offscreen"}, &error);
    ASSERT_TRUE(monitor) << error;

    std::optional<ProcessEntry> entry = waitForExe("RAD520ER_PSM.EXE", 20s);
    ASSERT_TRUE(entry) << "the monitor never showed up; its output: " << monitor->errorOutput();

    // Its tray button appears once its window is set up.
    std::optional<ui::TrayButton> button;
    for (int tries = 0; tries < 400 && !button; ++tries) {
        if (auto toolbar = ui::TrayToolbar::find()) {
            for (std::size_t i = 0; i < toolbar->buttonCount(); ++i) {
                if (toolbar->button(i)->ownerPid == entry->pid) button = toolbar->button(i);
            }
        }
        if (!button) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(button) << "no tray button of the monitor";
    EXPECT_EQ(utf16ToUtf8(button->text), "Duorexa状态监视");

    auto handle = ProcessHandle::open(entry->pid, PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE);
    ASSERT_TRUE(handle);
    ASSERT_TRUE(handle->terminate());
    ASSERT_TRUE(handle->waitEnded(10000));
    EXPECT_FALSE(findPid(entry->pid));
    EXPECT_EQ(monitor->wait(), -1);

    // Ended without a chance to clean up: the button is still there, owned by a dead process.
    auto toolbar = ui::TrayToolbar::find();
    ASSERT_TRUE(toolbar);
    ASSERT_EQ(toolbar->buttonCount(), 1u);
    EXPECT_EQ(toolbar->button(0)->ownerPid, entry->pid);
    EXPECT_TRUE(toolbar->deleteButton(0));
    EXPECT_EQ(ui::TrayToolbar::find()->buttonCount(), 0u);
}
#endif

}  // namespace
}  // namespace kvx::platform
