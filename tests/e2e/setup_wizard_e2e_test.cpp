// KVX520DLSetup's wizard as a program on a private machine root, driven by --headless
// scripts: one copy at a time, and the address dialog's Cancel ending the installer at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/fs/machine_root.h"
#include "platform/process/child_process.h"
#include "platform/process/named_mutex.h"

namespace kvx::e2e {
namespace {

namespace fs = std::filesystem;

// The result of one installer run: status stays -1 when the child could not be started, and out
// holds everything the child wrote to its standard output.
struct SetupRun {
    int status = -1;
    std::string out;
};

class SetupWizardE2e : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name give each test its own root, and remove_all clears
        // anything left there by an earlier run.
        root = fs::temp_directory_path() / ("kvx-wizard-e2e-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "drive_d" / "medium");
        platform::selectMachineRoot(root);
        ::setenv("KVX520_TIME_SCALE", "0", 1);
    }
    void TearDown() override { fs::remove_all(root); }

    SetupRun setup(const std::string& script) {
        const fs::path file = root / "script.txt";
        // The temporary stream is closed at the end of this statement, so the script is on disk
        // before the child starts.
        std::ofstream(file) << script;
        std::string error;
        auto child = platform::ChildProcess::start({KVX520DLSETUP_PROGRAM, "--root", root.string(), "--medium",
                                                    (root / "drive_d" / "medium").string(), "--headless", file.string()},
                                                   &error);
        SetupRun run;
        if (!child) {
            ADD_FAILURE() << error;
            return run;
        }
        std::vector<std::uint8_t> buffer(4096);
        // The output is read to its end before wait, so the child never waits on a full pipe; an
        // empty read or zero bytes ends the loop.
        while (auto count = child->read(buffer)) {
            if (*count == 0) break;
            run.out.append(reinterpret_cast<const char*>(buffer.data()), *count);
        }
        run.status = child->wait();
        return run;
    }

    fs::path root;
};

TEST_F(SetupWizardE2e, ASecondCopyEndsSilently) {
    {
        platform::NamedMutex first = platform::NamedMutex::create("Z/UV4410Uvaza.exe");
        ASSERT_TRUE(first.owned());
        const SetupRun second = setup("next\n");
        EXPECT_EQ(second.status, 0);
        // The second copy ends with status 0 and prints nothing at all.
        EXPECT_EQ(second.out, "");
    }
    const SetupRun alone = setup("next\n");
    EXPECT_EQ(alone.status, 0);
    EXPECT_EQ(alone.out.substr(0, 9), "page 106\n");
    EXPECT_NE(alone.out.find("page 108\n"), std::string::npos) << alone.out;
}

TEST_F(SetupWizardE2e, CancellingTheAddressDialogEndsTheInstallerAtOnce) {
    // The output ends at page 110, so the script lines after the cancelled address dialog produce
    // nothing, yet the status is still 0.
    const SetupRun run = setup("address cancel\nnext\nclick 1026\nnext\nwait 500\nnext\nfinish\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "page 106\nmessage 安全通知: 为确保您的打印机可正常安装，请关闭杀毒软件。\npage 108\npage 110\n");
}

}  // namespace
}  // namespace kvx::e2e
