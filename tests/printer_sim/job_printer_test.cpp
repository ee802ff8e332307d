// A job printed as it is read: its commands and pages are told in the order of the stream,
// each page as soon as it is complete.
#include <gtest/gtest.h>

#include <sstream>

#include "printer_sim/job_decoder.h"
#include "printer_sim/job_fixtures.h"
#include "support/temp_machine_root.h"

namespace kvx::printer_sim {
namespace {

TEST(JobPrinter, TellsCommandsAndPagesInTheOrderOfTheStream) {
    test::TempMachineRoot root;
    const std::string stream = "Event=StartOfJob;Copies=1;" + testing::patternPage(64, 20, 1) + "Tray=2;" +
                               testing::patternPage(64, 20, 2) + "Event=EndOfJob;";
    for (std::size_t piece : {std::size_t{7}, stream.size()}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        std::vector<std::string> told;
        JobPrinter printer(root.dir(), "order", 1);
        printer.onCommand = [&](const std::string& command) { told.push_back(command); };
        printer.onPage = [&](const PageReport& page) { told.push_back("page " + std::to_string(page.number)); };
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            printer.push(std::string_view(stream).substr(at, piece));
            while (printer.printNextPage()) {
            }
        }
        // The first page is out before the stream ends: the second page's start completed it.
        EXPECT_NE(std::find(told.begin(), told.end(), "page 1"), told.end());
        printer.close();
        while (printer.printNextPage()) {
        }
        ASSERT_TRUE(printer.finished());
        EXPECT_EQ(told, (std::vector<std::string>{"Event=StartOfJob;", "Copies=1;", "page 1", "Tray=2;", "page 2",
                                                  "Event=EndOfJob;"}));
        EXPECT_TRUE(printer.report().ok) << printer.report().error;
        EXPECT_EQ(printer.report().commands,
                  (std::vector<std::string>{"Event=StartOfJob;", "Copies=1;", "Tray=2;", "Event=EndOfJob;"}));
        EXPECT_EQ(printer.report().pages[1].blackDots, testing::patternDots(64, 20, 2));
    }
}

}  // namespace
}  // namespace kvx::printer_sim
