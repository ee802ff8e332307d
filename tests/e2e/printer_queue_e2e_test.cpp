// The kvx520 program with installed printers: a printer added from the command line, a job
// printed to it without naming an output, seen stopped in the queue at a jam, and cancelled
// by its number from another process.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>
#include <thread>

#include "e2e/e2e_support.h"
#include "printer_sim/job_decoder.h"
#include "printer_sim/printer_sim.h"
#include "printer_sim/sim_thread.h"
#include "support/temp_machine_root.h"

namespace kvx::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fields of the queue's line for job `id`, or none.
std::vector<std::string> queueLine(const std::string& listing, const std::string& id) {
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '\t')) fields.push_back(field);
        if (!fields.empty() && fields[0] == id) return fields;
    }
    return {};
}

TEST(PrinterQueue, AJobStoppedByAJamIsSeenInTheQueueAndCancelledByItsNumber) {
    test::TempMachineRoot root;
    auto sink = std::make_shared<printer_sim::DecodingJobSink>(root.dir() / "printed");
    printer_sim::PrinterSim sim;
    sim.setJobSink(sink);
    sim.update([](printer_sim::SimState& s) { s.jobStops.push_back({2, 3078}); });
    auto port = sim.listenTcp();
    ASSERT_TRUE(port);
    printer_sim::SimThread running(sim);

    const std::string portText = "tcp:127.0.0.1:" + std::to_string(*port);
    const RunResult added = runKvx520({"printer", "add", "Office", "--port", portText, "--default"});
    ASSERT_EQ(added.status, 0) << added.err;
    const RunResult listed = runKvx520({"printer", "list"});
    EXPECT_EQ(listed.out, "Office\tDuorexa\t127.0.0.1:" + std::to_string(*port) + "\t0\t*\n");

    std::vector<std::string> args = {"print", "--dpi", "300", "--name", "report"};
    for (int page = 1; page <= 3; ++page) {
        Picture picture(2480, 3508);
        picture.fill(200, 300, 800, 100u * page, 1);
        const fs::path file = root.dir() / ("page" + std::to_string(page) + ".pbm");
        writePbm(file, picture);
        args.push_back(file.string());
    }
    auto printing = std::async(std::launch::async, [&] { return runKvx520(args); });

    std::vector<std::string> line;
    for (int i = 0; i < 600 && (line.size() < 6 || line[2] != "stopped"); ++i) {
        std::this_thread::sleep_for(50ms);
        line = queueLine(runKvx520({"queue"}).out, "1");
    }
    ASSERT_GE(line.size(), 7u) << "job 1 never showed stopped";
    EXPECT_EQ(line[1], "Office");
    EXPECT_EQ(line[5], "report");
    EXPECT_EQ(line[6], "the printer stopped with status 3078");

    const RunResult cancelled = runKvx520({"cancel", "1"});
    EXPECT_EQ(cancelled.status, 0) << cancelled.err;
    ASSERT_EQ(printing.wait_for(60s), std::future_status::ready);
    const RunResult printed = printing.get();
    EXPECT_EQ(printed.status, 1);
    EXPECT_NE(printed.err.find("job 1 was cancelled after"), std::string::npos) << printed.err;
    EXPECT_EQ(runKvx520({"queue"}).out, "");

    // The printer was told to cancel and ended the job with the page before the jam.
    for (int i = 0; i < 500 && sink->reports().empty(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(sink->reports().size(), 1u);
    EXPECT_TRUE(sink->reports()[0].ok) << sink->reports()[0].describe();
    EXPECT_EQ(sink->reports()[0].pages.size(), 1u);
    const auto commands = sim.receivedCommands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "CancelJob?"), commands.end());

    EXPECT_EQ(runKvx520({"cancel", "1"}).status, 1);
    EXPECT_EQ(runKvx520({"cancel", "x"}).status, 2);
}

}  // namespace
}  // namespace kvx::e2e
