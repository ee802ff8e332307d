// Printer addresses written in forms the connection cannot use, given to the programs a
// person runs: the installer's address, the printer queue's and the print command's
// tcp: port. Each program refuses them up front, so no printer is left behind on a port
// that every job would fail to reach.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "platform/spooler/spooler.h"
#include "support/temp_machine_root.h"
#include "test_medium.h"

namespace kvx::e2e {
namespace {

namespace spooler = platform::spooler;

const std::vector<std::string> kUnusableAddresses = {"127.0.0.01", "010.0.0.1", "0x7f.0.0.1", "127.1", "256.0.0.1",
                                                     "1.2.3.4.5",  " 127.0.0.1"};

std::vector<std::string> portNames() {
    std::vector<std::string> names;
    for (const auto& port : spooler::enumPorts()) names.push_back(port.name);
    return names;
}

TEST(AddressFormsE2E, TheInstallerRefusesAnAddressTheConnectionCannotUse) {
    ASSERT_FALSE(testMedium("address-forms-medium").empty());
    test::TempMachineRoot root;
    ::setenv("KVX520_TIME_SCALE", "0", 1);
    root.writeHostFile("C:\\PrintLog\\readme.txt", "audit logs");
    const std::vector<std::string> portsBefore = portNames();
    for (const std::string& address : kUnusableAddresses) {
        const RunResult run = runProgram({KVX_SETUP_PROGRAM, "--medium", testMedium("address-forms-medium").string(),
                                          "install", "net", "--log-folder", "C:\\PrintLog", "--address", address});
        EXPECT_EQ(run.status, 2) << address << "\n" << run.out << run.err;
        EXPECT_NE(run.err.find("is not an IPv4 address"), std::string::npos) << address << ": " << run.err;
        EXPECT_EQ(run.out.find("安装成功"), std::string::npos) << address << ": " << run.out;
        EXPECT_TRUE(spooler::enumPrinters().empty()) << address;
        EXPECT_EQ(portNames(), portsBefore) << address;
    }
    ::unsetenv("KVX520_TIME_SCALE");
}

TEST(AddressFormsE2E, ThePrinterQueueAndThePrintCommandRefuseSuchATcpPort) {
    test::TempMachineRoot root;
    for (const std::string& address : kUnusableAddresses) {
        const RunResult add = runKvx520({"printer", "add", "Office", "--port", "tcp:" + address, "--build", "net"});
        EXPECT_EQ(add.status, 2) << address << ": " << add.out << add.err;
        EXPECT_NE(add.err.find("dotted IPv4 address"), std::string::npos) << address << ": " << add.err;
        EXPECT_TRUE(spooler::enumPrinters().empty()) << address;

        const RunResult print = runKvx520({"print", "--port", "tcp:" + address + ":9100", "page.pbm"});
        EXPECT_EQ(print.status, 2) << address << ": " << print.out << print.err;
        EXPECT_NE(print.err.find("dotted IPv4 address"), std::string::npos) << address << ": " << print.err;
    }
}

}  // namespace
}  // namespace kvx::e2e
