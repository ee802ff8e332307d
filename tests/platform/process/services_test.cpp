// The service control manager: the spooler service's states, pending starts and stops with
// checkpoints, dependents, start types, and the spooler refusing calls while stopped.
#include <gtest/gtest.h>

#include "platform/base/last_error.h"
#include "platform/process/services.h"
#include "platform/spooler/spooler.h"
#include "support/temp_machine_root.h"

namespace kvx::platform::services {
namespace {

// Looks the service up by its lowercase name; the check of name() below shows that lookups ignore
// case while the service keeps its own spelling.
std::unique_ptr<Service> openSpooler(DWORD access = SERVICE_ALL_ACCESS) {
    auto manager = ServiceManager::open(SC_MANAGER_ALL_ACCESS);
    return manager->openService("spooler", access);
}

// A fresh machine root already has the spooler registered, running and set to start automatically,
// while other names report not running or fail to open.
TEST(Services, ARootStartsWithTheSpoolerRunningAutomatically) {
    test::TempMachineRoot root;
    auto spooler = openSpooler();
    ASSERT_NE(spooler, nullptr);
    EXPECT_EQ(spooler->name(), "Spooler");
    ServiceStatus status;
    ASSERT_TRUE(spooler->queryStatus(&status));
    EXPECT_EQ(status.currentState, SERVICE_RUNNING);
    ServiceConfig config;
    ASSERT_TRUE(spooler->queryConfig(&config));
    EXPECT_EQ(config.startType, SERVICE_AUTO_START);
    EXPECT_TRUE(serviceIsRunning("Spooler"));
    EXPECT_FALSE(serviceIsRunning("Fax"));
    auto manager = ServiceManager::open(SC_MANAGER_CONNECT);
    // Opening an unknown name gives nullptr and sets ERROR_SERVICE_DOES_NOT_EXIST, here through a
    // manager opened only to connect.
    EXPECT_EQ(manager->openService("NoSuchService", SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(lastError(), ERROR_SERVICE_DOES_NOT_EXIST);
}

// A start and a stop stay pending for the queries the behaviour says, the checkpoint
// advancing by one per query and the wait hint reported meanwhile; the state is shared by
// every handle (and process) of the root.
TEST(Services, PendingStatesAdvanceTheCheckpointPerQuery) {
    test::TempMachineRoot root;
    // With this behaviour a stop answers STOP_PENDING with a wait hint of 4000, the next query
    // still finds it pending at checkpoint 1, and the query after that finds it stopped. A start
    // reads START_PENDING at checkpoints 1 and 2, then RUNNING with the checkpoint back at 0.
    ASSERT_TRUE(setServiceBehaviour("Spooler", ServiceBehaviour{3, 2, 4000, false, false}));
    auto spooler = openSpooler();
    ServiceStatus status;
    ASSERT_TRUE(spooler->control(SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(status.currentState, SERVICE_STOP_PENDING);
    EXPECT_EQ(status.waitHint, 4000u);
    EXPECT_FALSE(serviceIsRunning("Spooler"));
    ASSERT_TRUE(spooler->queryStatus(&status));
    EXPECT_EQ(status.currentState, SERVICE_STOP_PENDING);
    EXPECT_EQ(status.checkPoint, 1u);
    // The query through this second, query-only handle continues the same shared sequence, so it
    // finds the service already stopped with a zero wait hint.
    auto other = openSpooler(SERVICE_QUERY_STATUS);
    ASSERT_TRUE(other->queryStatus(&status));
    EXPECT_EQ(status.currentState, SERVICE_STOPPED);
    EXPECT_EQ(status.waitHint, 0u);
    // Once stopped, a second stop is an error rather than a no-op.
    EXPECT_FALSE(spooler->control(SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(lastError(), ERROR_SERVICE_NOT_ACTIVE);

    ASSERT_TRUE(spooler->start());
    // A start made while the first one is still pending counts as already running.
    EXPECT_FALSE(spooler->start());
    EXPECT_EQ(lastError(), ERROR_SERVICE_ALREADY_RUNNING);
    std::vector<DWORD> checkpoints;
    // The cap of 10 queries ends the loop if the service never leaves START_PENDING, so a wrong
    // behaviour fails the expectations instead of hanging.
    do {
        ASSERT_TRUE(spooler->queryStatus(&status));
        checkpoints.push_back(status.checkPoint);
    } while (status.currentState == SERVICE_START_PENDING && checkpoints.size() < 10);
    EXPECT_EQ(status.currentState, SERVICE_RUNNING);
    EXPECT_EQ(checkpoints, (std::vector<DWORD>{1, 2, 0}));
    EXPECT_TRUE(serviceIsRunning("Spooler"));
}

TEST(Services, AHangingStartKeepsItsCheckpoint) {
    test::TempMachineRoot root;
    // This behaviour stops at once and hangs every start: the state stays START_PENDING and the
    // checkpoint never moves from 0.
    ASSERT_TRUE(setServiceBehaviour("Spooler", ServiceBehaviour{0, 0, 2000, true, false}));
    auto spooler = openSpooler();
    ServiceStatus status;
    ASSERT_TRUE(spooler->control(SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(status.currentState, SERVICE_STOPPED);
    ASSERT_TRUE(spooler->start());
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(spooler->queryStatus(&status));
        EXPECT_EQ(status.currentState, SERVICE_START_PENDING);
        EXPECT_EQ(status.checkPoint, 0u);
    }
    // A pending service takes no stop.
    EXPECT_FALSE(spooler->control(SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(lastError(), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
}

TEST(Services, DependentsMustStopFirstAndStartTypeAndRightsAreKept) {
    test::TempMachineRoot root;
    auto manager = ServiceManager::open(SC_MANAGER_ALL_ACCESS);
    ServiceConfig fax;
    fax.startType = SERVICE_DEMAND_START;
    fax.dependencies = {"Spooler"};
    auto faxService = manager->createService("Fax", fax);
    ASSERT_NE(faxService, nullptr);
    // Names are compared without regard to case, so "fax" collides with the existing "Fax".
    EXPECT_EQ(manager->createService("fax", fax), nullptr);
    EXPECT_EQ(lastError(), ERROR_SERVICE_EXISTS);
    auto spooler = openSpooler();
    // Fax is registered but stopped, so no active dependent is listed yet.
    auto dependents = spooler->enumDependents(SERVICE_ACTIVE);
    ASSERT_TRUE(dependents.has_value());
    EXPECT_TRUE(dependents->empty());
    ASSERT_TRUE(faxService->start());
    dependents = spooler->enumDependents(SERVICE_ACTIVE);
    ASSERT_EQ(dependents->size(), 1u);
    EXPECT_EQ(dependents->front().first, "Fax");
    ServiceStatus status;
    // The spooler cannot stop while an active service depends on it; Fax has to stop first.
    EXPECT_FALSE(spooler->control(SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(lastError(), ERROR_DEPENDENT_SERVICES_RUNNING);
    ASSERT_TRUE(faxService->control(SERVICE_CONTROL_STOP, &status));
    ASSERT_TRUE(spooler->control(SERVICE_CONTROL_STOP, &status));
    // Once stopped, Fax is still known as a dependent, now among the inactive ones.
    EXPECT_EQ(spooler->enumDependents(SERVICE_INACTIVE)->size(), 1u);
    // Starting a dependent starts what it needs.
    ASSERT_TRUE(faxService->start());
    EXPECT_TRUE(serviceIsRunning("Spooler"));

    // Disabling does not stop a running spooler; it only makes the next start fail, which is why
    // Fax and the spooler are stopped before the start is tried.
    ASSERT_TRUE(spooler->changeStartType(SERVICE_DISABLED));
    ASSERT_TRUE(faxService->control(SERVICE_CONTROL_STOP, &status));
    ASSERT_TRUE(spooler->control(SERVICE_CONTROL_STOP, &status));
    EXPECT_FALSE(spooler->start());
    EXPECT_EQ(lastError(), ERROR_SERVICE_DISABLED);
    ASSERT_TRUE(spooler->changeStartType(SERVICE_AUTO_START));
    ServiceConfig config;
    ASSERT_TRUE(spooler->queryConfig(&config));
    EXPECT_EQ(config.startType, SERVICE_AUTO_START);

    // A handle only does what it was opened for.
    auto queryOnly = openSpooler(SERVICE_QUERY_STATUS);
    // Each operation checks the rights the handle was opened with, so a query-only handle can
    // neither start, change the start type nor list dependents.
    EXPECT_FALSE(queryOnly->start());
    EXPECT_EQ(lastError(), ERROR_ACCESS_DENIED_CODE);
    EXPECT_FALSE(queryOnly->changeStartType(SERVICE_DEMAND_START));
    EXPECT_FALSE(queryOnly->enumDependents(SERVICE_ACTIVE).has_value());
}

TEST(Services, TheSpoolerRefusesCallsWhileItsServiceIsStopped) {
    test::TempMachineRoot root;
    spooler::PortInfo port;
    port.name = "FILE1:";
    port.kind = spooler::PortKind::File;
    port.file = "C:\\out.prn";
    // The port is added while the spooler runs and must survive the stop and start below.
    ASSERT_TRUE(spooler::addPort(port));
    auto service = openSpooler();
    ServiceStatus status;
    ASSERT_TRUE(service->control(SERVICE_CONTROL_STOP, &status));
    struct Call {
        const char* what;
        std::function<bool()> call;
    };
    // Each call reaches a different part of the spooler API; all must fail with
    // RPC_S_SERVER_UNAVAILABLE_CODE while the service is stopped, and the error is reset first so
    // that a stale value cannot pass the check.
    const std::vector<Call> calls = {
        {"open a port monitor", [] { return spooler::openPrinter(",XcvMonitor Local Port") != nullptr; }},
        {"open a printer", [] { return spooler::openPrinter("Duorexa") != nullptr; }},
        {"add a monitor", [] { return spooler::addMonitor({"M", "Windows x64", "P_PLM.DLL"}); }},
        {"find a port", [] { return spooler::findPort("FILE1:").has_value(); }},
        {"default printer", [] { return spooler::setDefaultPrinter("Duorexa"); }},
    };
    for (const auto& c : calls) {
        setLastError(0);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(lastError(), spooler::RPC_S_SERVER_UNAVAILABLE_CODE) << c.what;
    }
    // Enumeration reports no printers while the spooler is stopped instead of failing.
    EXPECT_TRUE(spooler::enumPrinters().empty());
    ASSERT_TRUE(service->start());
    EXPECT_TRUE(spooler::findPort("FILE1:").has_value());
    EXPECT_NE(spooler::openPrinter(",XcvMonitor Local Port"), nullptr);
}

}  // namespace
}  // namespace kvx::platform::services
