// A job stopped by a printer error on a machine installed from the medium and then ended
// from another process: the error it raised leaves the shared state file with it, so no
// status monitor keeps showing it for a job that is gone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <sstream>
#include <thread>

#include "e2e/e2e_support.h"
#include "platform/profile/profile.h"
#include "printer_sim/job_decoder.h"
#include "printer_sim/printer_sim.h"
#include "printer_sim/sim_thread.h"
#include "support/temp_machine_root.h"
#include "test_medium.h"

namespace kvx::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kPrinterHardwareId = "USB\\VID_4b56&PID_0520&REV_0001&MI_00";
constexpr const char* kStateFile = "C:\\Program Files (x86)\\VARQ\\KVX520DL\\RAD520ER_SMD.DAT";

int drvmsg(const char* key) { return platform::profile::readInt(kStateFile, "DRVMSG", key, -1); }

// The number of the first job in `kvx520 queue`, "" when there is none.
std::string firstJob() {
    std::istringstream lines(runKvx520({"queue"}).out);
    std::string number;
    std::getline(lines, number, '\t');
    return number;
}

TEST(JobErrorCancelE2E, ACancelledJobTakesItsErrorOutOfTheStateFile) {
    test::TempMachineRoot root;
    setenv("KVX520_TIME_SCALE", "0", 1);
    root.writeHostFile("C:\\PrintLog\\readme.txt", "audit logs");
    const fs::path& medium = testMedium("job-error-cancel-e2e-medium");
    ASSERT_FALSE(medium.empty());

    printer_sim::PrinterSim sim;
    sim.setJobSink(std::make_shared<printer_sim::DecodingJobSink>(root.dir() / "printed"));
    // The paper in the tray does not match the job's (2008) at the first page.
    sim.update([](printer_sim::SimState& s) { s.jobStops.push_back({1, 2008}); });
    ASSERT_TRUE(sim.attachUsb("job-error-cancel-e2e", {kPrinterHardwareId}));
    printer_sim::SimThread running(sim);
    const RunResult installed =
        runProgram({KVX_SETUP_PROGRAM, "--medium", medium.string(), "install", "usb", "--log-folder", "C:\\PrintLog"});
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    unsetenv("KVX520_TIME_SCALE");

    Picture page(2480, 3508);
    page.fill(300, 400, 1200, 200, 1);
    writePbm(root.dir() / "page.pbm", page);
    auto printing = std::async(std::launch::async, [&] {
        return runKvx520({"print", "--printer", "Duorexa", "--dpi", "300", (root.dir() / "page.pbm").string()});
    });

    for (int i = 0; i < 600 && !(drvmsg("msgCode") == 2008 && drvmsg("msgRun") == 1); ++i) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(drvmsg("msgCode"), 2008) << "the job never stopped with the paper error";
    const std::string job = firstJob();
    ASSERT_FALSE(job.empty());
    const RunResult cancelled = runKvx520({"cancel", job});
    EXPECT_EQ(cancelled.status, 0) << cancelled.err;
    ASSERT_EQ(printing.wait_for(60s), std::future_status::ready);
    const RunResult printed = printing.get();
    EXPECT_EQ(printed.status, 1) << printed.err;
    EXPECT_NE(printed.err.find("was cancelled"), std::string::npos) << printed.err;

    // Read as a status monitor reads it, after the job has gone.
    EXPECT_EQ(firstJob(), "");
    EXPECT_NE(drvmsg("msgCode"), 2008);
    EXPECT_EQ(drvmsg("msgRun"), 0);
    EXPECT_EQ(drvmsg("PrintCancel"), 1);
}

}  // namespace
}  // namespace kvx::e2e
