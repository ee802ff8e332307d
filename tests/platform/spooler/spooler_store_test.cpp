// The machine's spooler store: installing drivers, monitors, ports and printers with the
// platform's error codes, printer data and device commands, jobs, and two processes
// changing the store at once.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>

#include <fstream>
#include <set>

#include "platform/base/last_error.h"
#include "platform/fs/paths.h"
#include "platform/spooler/spooler.h"
#include "support/temp_machine_root.h"

namespace kvx::platform::spooler {
namespace {

std::string driverFile(const char* name) { return std::string("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\") + name; }

// Writes the six files the record names, each holding "x", because adding a driver checks that its
// files exist; the name parameter lets a test build a second driver, such as Other, from the same
// files.
DriverInfo3 duorexaDriver(test::TempMachineRoot& root, std::string name = "Duorexa") {
    for (const char* file : {"P_UNIDRV.DLL", "P_DRV.GPD", "P_UNIDRVUI.DLL", "P_RES.DAT", "P_DRV.DLL", "P_DRV.INI"}) {
        root.writeHostFile(driverFile(file), "x");
    }
    DriverInfo3 driver;
    driver.name = std::move(name);
    driver.environment = kEnvironmentX64;
    driver.driverPath = driverFile("P_UNIDRV.DLL");
    driver.dataFile = driverFile("P_DRV.GPD");
    driver.configFile = driverFile("P_UNIDRVUI.DLL");
    driver.dependentFiles = {"P_RES.DAT", "P_DRV.DLL", "P_DRV.INI"};
    driver.monitorName = "KVX520DL Language Monitor";
    return driver;
}

// A TCP port to the loopback address on 9100 unless another port is given.
PortInfo tcpPort(std::string name, std::uint16_t tcp = 9100) {
    PortInfo port;
    port.name = std::move(name);
    port.kind = PortKind::Tcp;
    port.address = "127.0.0.1";
    port.tcpPort = tcp;
    return port;
}

PrinterInfo2 printerRecord(std::string name, std::string driver, std::string port) {
    PrinterInfo2 info;
    info.printerName = std::move(name);
    info.driverName = std::move(driver);
    info.portName = std::move(port);
    return info;
}

// Installs a monitor, the driver, a port and the printer "Duorexa" as the installer does.
void installDuorexa(test::TempMachineRoot& root) {
    // The monitor goes in before the driver that names it, and the driver and port go in before
    // the printer, which is refused as naming an unknown driver or port otherwise.
    ASSERT_TRUE(addMonitor({"KVX520DL Language Monitor", kEnvironmentX64, "KVX520DL_PLM.DLL"}));
    ASSERT_TRUE(addPrinterDriverEx(duorexaDriver(root)));
    ASSERT_TRUE(addPort(tcpPort("127.0.0.1")));
    ASSERT_NE(addPrinter(printerRecord("Duorexa", "Duorexa", "127.0.0.1")), nullptr);
}

TEST(SpoolerStore, InstalledPrinterIsSeenWithItsDriverPortAndDefault) {
    test::TempMachineRoot root;
    installDuorexa(root);
    auto printers = enumPrinters();
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].printerName, "Duorexa");
    EXPECT_EQ(printers[0].portName, "127.0.0.1");
    // A newly added printer is not made the default.
    EXPECT_EQ(printers[0].attributes & PRINTER_ATTRIBUTE_DEFAULT, 0u);

    // With no default set, the call fails and reports ERROR_FILE_NOT_FOUND through the thread's
    // last error.
    EXPECT_FALSE(getDefaultPrinter());
    EXPECT_EQ(lastError(), ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(setDefaultPrinter("DUOREXA"));  // names compare without regard to case
    EXPECT_EQ(getDefaultPrinter(), "Duorexa");
    EXPECT_NE(enumPrinters()[0].attributes & PRINTER_ATTRIBUTE_DEFAULT, 0u);

    // Opening by name ignores case as well.
    auto handle = openPrinter("duorexa");
    ASSERT_NE(handle, nullptr);
    auto driver = getPrinterDriver(handle->handle());
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->dependentFiles, (std::vector<std::string>{"P_RES.DAT", "P_DRV.DLL", "P_DRV.INI"}));
    EXPECT_EQ(driver->monitorName, "KVX520DL Language Monitor");
    // An empty environment means x64 and "Windows NT x86" selects the x86 directory; an unknown
    // environment fails with ERROR_INVALID_ENVIRONMENT.
    EXPECT_EQ(getPrinterDriverDirectory(""), printerDriverDirectory(kEnvironmentX64));
    EXPECT_EQ(getPrinterDriverDirectory("Windows NT x86"), printerDriverDirectory(kEnvironmentX86));
    EXPECT_FALSE(getPrinterDriverDirectory("Windows 4.0"));
    EXPECT_EQ(lastError(), ERROR_INVALID_ENVIRONMENT);

    // Deleting the default printer also clears the default, and the name can no longer be opened.
    ASSERT_TRUE(deletePrinter(handle->handle()));
    EXPECT_TRUE(enumPrinters().empty());
    EXPECT_FALSE(getDefaultPrinter());
    EXPECT_EQ(openPrinter("Duorexa"), nullptr);
    EXPECT_EQ(lastError(), ERROR_INVALID_PRINTER_NAME);
}

TEST(SpoolerStore, CallsFailWithThePlatformsErrorCodes) {
    test::TempMachineRoot root;
    installDuorexa(root);
    struct Case {
        const char* what;
        std::function<bool()> call;
        DWORD error;
    };
    // Each variant is named Other so it is no duplicate of Duorexa, and each changes one field, so
    // every case fails for a single reason.
    DriverInfo3 missingFiles = duorexaDriver(root, "Other");
    missingFiles.dataFile = driverFile("NOPE.GPD");
    DriverInfo3 missingPlugIn = duorexaDriver(root, "Other");
    missingPlugIn.dependentFiles.push_back("NOPE_DRV.DLL");
    DriverInfo3 missingHelp = duorexaDriver(root, "Other");
    missingHelp.helpFile = driverFile("NOPE.HLP");
    DriverInfo3 badEnvironment = duorexaDriver(root, "Other");
    badEnvironment.environment = "Windows 4.0";
    // Duplicates are found by name whatever the case or the other fields; a monitor named by a
    // driver, a driver used by a printer and a port used by a printer cannot be deleted.
    const Case cases[] = {
        {"monitor twice", [] { return addMonitor({"KVX520DL Language Monitor", "", "X.DLL"}); },
         ERROR_PRINT_MONITOR_ALREADY_INSTALLED},
        {"unknown monitor", [] { return deleteMonitor("", "No Monitor"); }, ERROR_UNKNOWN_PRINT_MONITOR},
        {"monitor of a driver", [] { return deleteMonitor("", "KVX520DL Language Monitor"); },
         ERROR_PRINT_MONITOR_IN_USE},
        {"driver files missing", [&] { return addPrinterDriverEx(missingFiles); }, ERROR_FILE_NOT_FOUND},
        {"dependent file missing", [&] { return addPrinterDriverEx(missingPlugIn); }, ERROR_FILE_NOT_FOUND},
        {"help file missing", [&] { return addPrinterDriverEx(missingHelp); }, ERROR_FILE_NOT_FOUND},
        {"driver environment", [&] { return addPrinterDriverEx(badEnvironment); }, ERROR_INVALID_ENVIRONMENT},
        {"driver of a printer", [] { return deletePrinterDriver("Windows x64", "Duorexa"); },
         ERROR_PRINTER_DRIVER_IN_USE},
        {"unknown driver", [] { return deletePrinterDriverEx("", "Nope", 0, 3); }, ERROR_UNKNOWN_PRINTER_DRIVER},
        {"printer twice", [] { return addPrinter(printerRecord("duorexa", "Duorexa", "127.0.0.1")) != nullptr; },
         ERROR_PRINTER_ALREADY_EXISTS},
        {"printer of no driver", [] { return addPrinter(printerRecord("P2", "Nope", "127.0.0.1")) != nullptr; },
         ERROR_UNKNOWN_PRINTER_DRIVER},
        {"printer on no port", [] { return addPrinter(printerRecord("P2", "Duorexa", "USB009")) != nullptr; },
         ERROR_UNKNOWN_PORT},
        {"printer name with comma", [] { return addPrinter(printerRecord("a,b", "Duorexa", "127.0.0.1")) != nullptr; },
         ERROR_INVALID_PRINTER_NAME},
        {"port twice", [] { return addPort(tcpPort("127.0.0.1")); }, ERROR_ALREADY_EXISTS},
        {"port in use", [] { return deletePort("127.0.0.1"); }, ERROR_BUSY_CODE},
        {"unknown port", [] { return deletePort("USB001"); }, ERROR_UNKNOWN_PORT},
        {"default of no printer", [] { return setDefaultPrinter("Nope"); }, ERROR_INVALID_PRINTER_NAME},
    };
    for (const auto& c : cases) {
        // Cleared first so that a call failing without setting an error cannot pass on the code
        // left by the previous case.
        setLastError(0);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(lastError(), c.error) << c.what;
    }
    // None of the failures changed anything.
    EXPECT_EQ(enumPrinters().size(), 1u);
    EXPECT_EQ(enumPrinterDrivers("").size(), 1u);
    EXPECT_EQ(enumMonitors().size(), 1u);
    EXPECT_EQ(enumPorts().size(), 1u);
}

TEST(SpoolerStore, RemovalInTheInstallersOrderLeavesNothing) {
    test::TempMachineRoot root;
    installDuorexa(root);
    auto handle = openPrinter("Duorexa");
    ASSERT_TRUE(handle);
    // Removal runs against the dependencies, printer then driver then monitor then port; the
    // previous test shows each of these deletes failing as in use while its user remains.
    ASSERT_TRUE(deletePrinter(handle->handle()));
    EXPECT_TRUE(deletePrinterDriver("Windows x64", "Duorexa"));
    EXPECT_TRUE(deleteMonitor("Windows x64", "KVX520DL Language Monitor"));
    // The port goes through the local port monitor's configuration interface.
    auto xcv = openPrinter(",XcvMonitor Local Port");
    ASSERT_TRUE(xcv);
    std::vector<std::uint8_t> name;
    // The port name goes as UTF-16LE with a two-byte terminator, built by following each ASCII
    // character with a zero byte; non-ASCII text would need a real encoding.
    for (char c : std::string("127.0.0.1")) name.insert(name.end(), {static_cast<std::uint8_t>(c), 0});
    name.insert(name.end(), {0, 0});
    // Starting at 99 shows whether the call wrote the status; 0 there means success.
    DWORD status = 99;
    // xcvData returns true when the command ran at all and puts its outcome in status, as the
    // repeated AddPort shows by returning true with ERROR_ALREADY_EXISTS.
    ASSERT_TRUE(xcvData(xcv->handle(), u"DeletePort", name, &status));
    EXPECT_EQ(status, 0u);
    ASSERT_TRUE(xcvData(xcv->handle(), u"AddPort", name, &status));
    EXPECT_EQ(status, 0u);
    // A dotted-quad name given to AddPort becomes a TCP port to that address on 9100.
    auto port = findPort("127.0.0.1");
    ASSERT_TRUE(port);
    EXPECT_EQ(port->kind, PortKind::Tcp);
    EXPECT_EQ(port->address, "127.0.0.1");
    EXPECT_EQ(port->tcpPort, 9100);
    ASSERT_TRUE(xcvData(xcv->handle(), u"AddPort", name, &status));
    EXPECT_EQ(status, ERROR_ALREADY_EXISTS);
}

// A port name written as an address the connection cannot use is refused; it does not
// become a file port that takes every job silently.
TEST(SpoolerStore, TheLocalPortMonitorRefusesAddressesTheConnectionCannotUse) {
    test::TempMachineRoot root;
    auto xcv = openPrinter(",XcvMonitor Local Port");
    ASSERT_TRUE(xcv);
    struct PortCase {
        const char* name;
        DWORD status;
        std::optional<PortKind> kind;
    };
    // Leading zeros, a part above 255 and the shortened two-part form are refused with
    // ERROR_INVALID_PARAMETER; a plain dotted quad becomes a TCP port and a path a file port.
    const PortCase cases[] = {
        {"127.0.0.01", ERROR_INVALID_PARAMETER, std::nullopt}, {"010.1.1.1", ERROR_INVALID_PARAMETER, std::nullopt},
        {"256.1.1.1", ERROR_INVALID_PARAMETER, std::nullopt},  {"127.1", ERROR_INVALID_PARAMETER, std::nullopt},
        {"10.0.0.7", 0, PortKind::Tcp},                        {"C:\\out.prn", 0, PortKind::File},
    };
    for (const PortCase& c : cases) {
        std::vector<std::uint8_t> name;
        for (char ch : std::string(c.name)) name.insert(name.end(), {static_cast<std::uint8_t>(ch), 0});
        name.insert(name.end(), {0, 0});
        DWORD status = 99;
        // The call returns true in every case; acceptance shows only in status.
        ASSERT_TRUE(xcvData(xcv->handle(), u"AddPort", name, &status)) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
        const auto port = findPort(c.name);
        // A refused name leaves no port behind.
        EXPECT_EQ(port ? std::optional<PortKind>(port->kind) : std::nullopt, c.kind) << c.name;
    }
}

TEST(SpoolerStore, PrinterDataAndDefaultDeviceModeSurviveTheProcess) {
    test::TempMachineRoot root;
    installDuorexa(root);
    auto handle = openPrinter("Duorexa");
    ASSERT_TRUE(handle);
    // The bytes include zero, 0xFF, tab, newline, percent and bar, so the stored form has to keep
    // arbitrary bytes exactly.
    const std::vector<std::uint8_t> devMode = {0x44, 0x00, 0x09, 0xFF, '\t', '\n', '%', '|'};
    ASSERT_TRUE(setDefaultDevMode(handle->handle(), devMode));
    const std::uint8_t value[] = {1, 2, 3, 4, 5};
    // setPrinterData returns an error code, 0 on success, not a bool.
    ASSERT_EQ(setPrinterData(handle->handle(), "Tray Name", REG_BINARY, value), 0u);

    // Read back through a new handle, as another process would.
    auto again = openPrinter("Duorexa");
    // A second handle reads from the store, not from state held by the first handle.
    EXPECT_EQ(getDefaultDevMode(again->handle()), devMode);
    std::uint8_t small[2] = {};
    DWORD type = 0;
    DWORD needed = 0;
    // Value names match without regard to case; the two-byte buffer is too small, so the call
    // fails with ERROR_MORE_DATA and sets needed to the value's five bytes.
    EXPECT_EQ(getPrinterData(again->handle(), "tray name", &type, small, &needed), ERROR_MORE_DATA_CODE);
    EXPECT_EQ(needed, 5u);
    std::uint8_t buffer[8] = {};
    // The eight-byte buffer fits, so the value is copied, and only its first five bytes are
    // compared.
    EXPECT_EQ(getPrinterData(again->handle(), "TRAY NAME", &type, buffer, &needed), 0u);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 5), std::vector<std::uint8_t>(value, value + 5));
    // No monitor answers for this machine: an unknown value is not found.
    EXPECT_EQ(getPrinterData(again->handle(), "Status?", &type, buffer, &needed), ERROR_FILE_NOT_FOUND);
}

TEST(SpoolerStore, UnknownValueNamesGoToThePrintersLanguageMonitor) {
    test::TempMachineRoot root;
    installDuorexa(root);
    std::vector<std::string> seen;
    // The monitor is found by DLL name without regard to case, so this lower-case name serves the
    // driver's KVX520DL_PLM.DLL monitor.
    registerLanguageMonitor("kvx520dl_plm.dll", [&](const DeviceCommandContext& context, std::string_view command)
                                                    -> std::optional<std::uint32_t> {
        // Records printer, port and command for each question the store passes on.
        seen.push_back(context.printerName + "|" + context.port.name + "|" + std::string(command));
        // Returning nothing means no answer, which the caller sees as ERROR_FILE_NOT_FOUND.
        if (command == "Nothing?") return std::nullopt;
        return 6007;
    });
    auto handle = openPrinter("Duorexa");
    std::uint8_t buffer[4] = {};
    DWORD needed = 0;
    // A null type pointer is allowed; a numeric answer comes back as four bytes.
    EXPECT_EQ(getPrinterData(handle->handle(), "IdentifyFinger?", nullptr, buffer, &needed), 0u);
    EXPECT_EQ(needed, 4u);
    // Rebuilt little-endian, with byte 0 the lowest, to get 6007 back.
    EXPECT_EQ(buffer[0] | buffer[1] << 8 | buffer[2] << 16 | buffer[3] << 24, 6007);
    EXPECT_EQ(getPrinterData(handle->handle(), "Nothing?", nullptr, buffer, &needed), ERROR_FILE_NOT_FOUND);
    // A stored value of that name is answered from the store.
    const std::uint8_t stored[] = {7, 0, 0, 0};
    // A stored value is answered without asking the monitor, which is why seen holds only the two
    // earlier commands.
    setPrinterData(handle->handle(), "Kept?", REG_DWORD, stored);
    EXPECT_EQ(getPrinterData(handle->handle(), "Kept?", nullptr, buffer, &needed), 0u);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(seen, (std::vector<std::string>{"Duorexa|127.0.0.1|IdentifyFinger?", "Duorexa|127.0.0.1|Nothing?"}));
    // Registering an empty callback under the same name in other case removes this one, whose
    // captured seen vector ends with the test.
    registerLanguageMonitor("KVX520DL_PLM.DLL", {});
}

TEST(SpoolerStore, CancelRemovesAQueuedJobAndMarksAPrintingOneForItsDespooler) {
    test::TempMachineRoot root;
    installDuorexa(root);
    auto handle = openPrinter("Duorexa");
    // Each startDocPrinter queues a job and returns its id, and ids rise in queueing order.
    auto first = startDocPrinter(handle->handle(), "a.pdf", "alice");
    auto second = startDocPrinter(handle->handle(), "b.pdf", "bob");
    ASSERT_TRUE(first && second);
    EXPECT_LT(*first, *second);
    // A claim marks a despooler working on the job; while it is held, a second take gets nullptr.
    auto claim = JobClaim::take(*first);
    ASSERT_TRUE(claim);
    EXPECT_EQ(JobClaim::take(*first), nullptr);
    // The first job now shows PRINTING instead of SPOOLING, with one page printed.
    ASSERT_TRUE(updateJob(*first, JOB_STATUS_PRINTING, JOB_STATUS_SPOOLING, 1u, 3u));

    // Cancelling the unclaimed second job removes it outright; cancelling the claimed first one
    // only adds JOB_STATUS_DELETING for its despooler to act on, so one job is left and the
    // printer counts one.
    ASSERT_TRUE(setJob(handle->handle(), *second, JOB_CONTROL_CANCEL));
    ASSERT_TRUE(setJob(handle->handle(), *first, JOB_CONTROL_CANCEL));
    auto jobs = enumJobs(handle->handle());
    ASSERT_TRUE(jobs);
    ASSERT_EQ(jobs->size(), 1u);
    EXPECT_EQ((*jobs)[0].jobId, *first);
    EXPECT_EQ((*jobs)[0].status, JOB_STATUS_PRINTING | JOB_STATUS_DELETING);
    EXPECT_EQ((*jobs)[0].pagesPrinted, 1u);
    EXPECT_EQ((*jobs)[0].userName, "alice");
    EXPECT_EQ(enumPrinters()[0].jobs, 1u);

    // Once its despooler has gone, a job can be cancelled for good.
    claim.reset();
    // Resetting the claim releases the job.
    EXPECT_FALSE(jobIsClaimed(*first));
    ASSERT_TRUE(setJob(handle->handle(), *first, JOB_CONTROL_CANCEL));
    EXPECT_TRUE(enumJobs(handle->handle())->empty());
    // The job is gone, so a further cancel fails with ERROR_INVALID_JOB.
    EXPECT_FALSE(setJob(handle->handle(), *first, JOB_CONTROL_CANCEL));
    EXPECT_EQ(lastError(), ERROR_INVALID_JOB);
}

TEST(SpoolerStore, DeletingAPrinterDropsItsWaitingJobsAndCancelsTheOneBeingPrinted) {
    test::TempMachineRoot root;
    installDuorexa(root);
    auto handle = openPrinter("Duorexa");
    auto printing = startDocPrinter(handle->handle(), "a.pdf", "alice");
    auto waiting = startDocPrinter(handle->handle(), "b.pdf", "bob");
    ASSERT_TRUE(printing && waiting);
    auto claim = JobClaim::take(*printing);
    ASSERT_TRUE(updateJob(*printing, JOB_STATUS_PRINTING, JOB_STATUS_SPOOLING));
    // The waiting job goes with the printer, while the claimed one is kept and marked DELETING for
    // its holder to remove with removeJob.
    ASSERT_TRUE(deletePrinter(handle->handle()));
    EXPECT_FALSE(findJob(*waiting));
    auto left = findJob(*printing);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->status, JOB_STATUS_PRINTING | JOB_STATUS_DELETING);
    EXPECT_TRUE(removeJob(*printing));
}

TEST(SpoolerStore, TwoProcessesAddingAtOnceLoseNothing) {
    test::TempMachineRoot root;
    installDuorexa(root);
    // Each child adds this many printers and queues as many jobs.
    constexpr int kEach = 40;
    pid_t children[2];
    for (int child = 0; child < 2; ++child) {
        // Two forked processes change the same store at once, and the totals afterwards show
        // whether any update was lost.
        children[child] = ::fork();
        ASSERT_GE(children[child], 0);
        // The child leaves through _exit, so it never returns into the test body or destroys
        // objects it shares with the parent, such as root.
        if (children[child] == 0) {
            bool ok = true;
            for (int i = 0; i < kEach; ++i) {
                // Names differ per child and per loop pass, so no add fails as a duplicate.
                std::string name = "P" + std::to_string(child) + "-" + std::to_string(i);
                // ok stops further work after the first failure and becomes the child's exit
                // status.
                ok = ok && addPrinter(printerRecord(name, "Duorexa", "127.0.0.1")) != nullptr;
                auto handle = openPrinter("Duorexa");
                ok = ok && handle && startDocPrinter(handle->handle(), name, "u").has_value();
            }
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The original printer plus 40 from each child makes 81; every job was queued on Duorexa, so
    // it holds all 80.
    EXPECT_EQ(enumPrinters().size(), 1u + 2 * kEach);
    auto handle = openPrinter("Duorexa");
    auto jobs = enumJobs(handle->handle());
    ASSERT_TRUE(jobs);
    ASSERT_EQ(jobs->size(), 2u * kEach);
    std::set<std::uint32_t> ids;
    for (const auto& job : *jobs) ids.insert(job.jobId);
    EXPECT_EQ(ids.size(), 2u * kEach) << "every job has an id of its own";
}

}  // namespace
}  // namespace kvx::platform::spooler

namespace kvx::platform::spooler {
namespace {

// A despooler that dies holding its job (a forked child that exits without giving the claim
// up) leaves a job that exactly one later caller takes; a job queued without a claim (by
// other machinery) is nobody's orphan.
TEST(SpoolerStore, AJobWhoseDespoolerDiedIsTakenOnceAndUnclaimedJobsAreLeftAlone) {
    test::TempMachineRoot root;
    installDuorexa(root);
    auto handle = openPrinter("Duorexa");
    ASSERT_TRUE(handle);
    // Queued by this process without any claim.
    auto queuedElsewhere = startDocPrinter(handle->handle(), "a.pdf", "alice");
    ASSERT_TRUE(queuedElsewhere);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto own = openPrinter("Duorexa");
        std::unique_ptr<JobClaim> claim;
        // Passing the claim pointer makes startDocPrinter claim the new job as it queues it.
        auto id = own ? startDocPrinter(own->handle(), "b.pdf", "bob", &claim) : std::nullopt;
        // Records two pages, which reappear in the error text below.
        const bool ok = id && claim && jobIsClaimed(*id) && updateJob(*id, JOB_STATUS_PRINTING, JOB_STATUS_SPOOLING, 2u);
        ::_exit(ok ? 0 : 1);  // no destructors: the claim dies with the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The child still held its claim when it ended, so its job is the single orphan; the unclaimed
    // job is not one.
    const auto orphans = takeOrphanedJobs();
    ASSERT_EQ(orphans.size(), 1u);
    EXPECT_EQ(orphans[0].document, "b.pdf");
    EXPECT_EQ(orphans[0].status, JOB_STATUS_PRINTING);  // as the dead process left it
    // Taking an orphan settles it, so a second call finds none.
    EXPECT_TRUE(takeOrphanedJobs().empty());
    // The returned copy keeps the status the child left, while the stored job is now
    // JOB_STATUS_ERROR with a text giving the pages printed.
    auto failed = findJob(orphans[0].jobId);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, JOB_STATUS_ERROR);
    EXPECT_EQ(failed->statusText, "the process printing it ended before the job did (after 2 pages)");
    EXPECT_EQ(findJob(*queuedElsewhere)->status, JOB_STATUS_SPOOLING);
    // The claim lives as a file named by job id under the root's spooler jobs folder, and taking
    // the orphan removes it.
    EXPECT_FALSE(std::filesystem::exists(root.dir() / ".kvx" / "spooler" / "jobs" /
                                         (std::to_string(orphans[0].jobId) + ".claim")));
}

}  // namespace
}  // namespace kvx::platform::spooler
