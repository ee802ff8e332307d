// A job through the host with the real audit logger installed: the row it adds to an audit
// database made by the database tool, read back straight through SQLCipher.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "render/accounting/accounting_host.h"
#include "auditlog/raw_sqlcipher.h"
#include "common/shared_state.h"
#include "platform/base/sysinfo.h"
#include "platform/fs/paths.h"
#include "platform/process/program_run.h"
#include "platform/profile/profile.h"
#include "render/accounting/accounting.h"
#include "render/job/process_state.h"

namespace kvx::render {
namespace {

namespace fs = std::filesystem;

TEST(RealLoggerTest, JobEndsAsARowOfTheAuditDatabase) {
    test::AccountingHost job(u"月报.xlsx");
    job.smallPaper();
    job.devmode().dmCopies = 2;

    // Installed the way the installer leaves it: the logger under its ".DLL" name, an empty
    // database in the print-log folder, and its path in the driver folder's locator.
    const fs::path logger = platform::hostPath(auditLoggerPath(usbProfile()));
    fs::create_symlink(KVX_USB_LOGGER, logger);
    const std::string database = "D:\\PrintLog\\" + std::string(usbProfile().auditDatabaseFile);
    fs::create_directories(platform::hostPath(database).parent_path());
    const auto made = platform::runProgramAndWait({KVX_MAKE_AUDITDB, platform::hostPath(database).string()});
    ASSERT_EQ(made.exitStatus, 0) << made.error;
    const std::string locator = state::driverSharedStatePath(usbProfile(), platform::kEnvironmentX86);
    fs::create_directories(platform::hostPath(locator).parent_path());
    ASSERT_TRUE(platform::profile::writeText(locator, state::fax::kSection, state::fax::kPrintLog, database));

    processState().documentNameToggle = true;
    job.document(3);

    const auto rows = test::rawReadTable(platform::hostPath(database), "30497712", "PRINTDOC");
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1u);
    const test::RawRow& row = rows->front();
    ASSERT_EQ(row.size(), 7u);
    EXPECT_EQ(row[0], platform::userName());
    EXPECT_EQ(row[1], platform::computerName());
    EXPECT_EQ(row[2], "月报.xlsx");
    ASSERT_TRUE(row[3].has_value());
    EXPECT_NE(row[3]->find("年"), std::string::npos);
    EXPECT_EQ(row[4], "3");
    EXPECT_EQ(row[5], "2");
    EXPECT_EQ(row[6], "成功");
    // And the record it was made from is blanked.
    EXPECT_EQ(test::AccountingHost::read(state::print::kSection, state::print::kPageNum), " ");
}

}  // namespace
}  // namespace kvx::render
