// The change-password dialog of the USB build's device functions page: the administrator
// password and the audit database's key change together or not at all, and the audit
// logger goes on writing with the new password. The database is read the way another
// program would, straight through SQLCipher.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "auditlog/audit_logger.h"
#include "auditlog/raw_sqlcipher.h"
#include "common/secrets.h"
#include "device_page_fixture.h"
#include "platform/fs/file_attributes.h"

namespace kvx::test {
namespace {

using namespace platform;

constexpr const char* kInitialDatabase = "30497712";
constexpr const char* kDatabase = "C:\\PrintLog\\KVX520DL.MDB";

class PasswordChange : public DeviceSheetTest {
protected:
    void SetUp() override {
        DeviceSheetTest::SetUp();
        const auto file = root.host(kDatabase);
        std::filesystem::create_directories(file.parent_path());
        ASSERT_EQ(auditlog::createAuditDatabase(file, kInitialDatabase), db::Status::Ok);
        // Where the plug-in (64-bit) and the logger (32-bit) find the database.
        profile::writeText(state::driverIniPath(usbProfile(), kEnvironmentX64), "Fax", "PrintLog", kDatabase);
        profile::writeText(state::driverSharedStatePath(usbProfile(), kEnvironmentX86), "FAX", "PrintLog", kDatabase);
        // Both copies of the message resource file exist, as the installer leaves them.
        for (auto environment : {kEnvironmentX64, kEnvironmentX86}) {
            profile::writeText(state::messageResourcePath(usbProfile(), environment), "COMMON", "PRINTER_NAME",
                               "Duorexa");
        }
    }

    std::string messageFile(std::string_view environment = kEnvironmentX64) {
        return root.readHostFile(state::messageResourcePath(usbProfile(), environment));
    }
    bool databaseOpensWith(std::string_view password) {
        return rawReadTable(root.host(kDatabase), password, "PRINTDOC").has_value();
    }
    bool administratorIs(std::string_view password) {
        return state::verifyAdministratorPassword(usbProfile(), kEnvironmentX64, password, loadSettings());
    }

    // Logs in, opens the change-password dialog and fills it in; the dialog's record.
    ui::HeadlessUi::ModalRecord change(std::string oldPassword, std::string newPassword, std::string repeated,
                                       bool* endedByOk = nullptr, std::function<void()> beforeChange = {}) {
        ui::Dialog* page = openFunctionsPage(Build::Usb);
        EXPECT_NE(page, nullptr);
        if (page == nullptr) return {};
        logIn(*page);
        ui.onModal(settings_ui::kChangePasswordDialog, [=](ui::Dialog& dialog) {
            dialog.type(1533, oldPassword);
            dialog.type(1534, newPassword);
            dialog.type(1535, repeated);
            dialog.click(1536);
            if (endedByOk != nullptr) *endedByOk = dialog.ended() && dialog.result() == 1;
        });
        if (beforeChange) beforeChange();
        EXPECT_TRUE(page->click(1539));
        EXPECT_FALSE(ui.modalsShown().empty());
        return ui.modalsShown().back();
    }

    void writeJob(const char* document) {
        const std::string file = state::sharedStatePath(usbProfile());
        profile::writeText(file, "PRINT", "UserName", "li");
        profile::writeText(file, "PRINT", "strDocmentName", document);
        profile::writeText(file, "PRINT", "PageNum", "1");
    }
};

TEST_F(PasswordChange, DatabaseAndAdministratorTakeTheNewPasswordTogether) {
    bool closed = false;
    change(kInitialAdministrator, "NeuPass7", "neupass7", &closed);
    EXPECT_TRUE(closed);
    ASSERT_FALSE(ui.messageBoxes().shown().empty());
    EXPECT_EQ(ui.messageBoxes().shown().back().text, "密码修改成功");
    EXPECT_EQ(ui.messageBoxes().shown().back().caption, "修改密码");

    // The first new-password box is the password; the database opens with it alone.
    EXPECT_TRUE(databaseOpensWith("NeuPass7"));
    EXPECT_FALSE(databaseOpensWith(kInitialDatabase));
    EXPECT_FALSE(databaseOpensWith("neupass7"));
    EXPECT_TRUE(administratorIs("NEUPASS7"));
    EXPECT_FALSE(administratorIs(kInitialAdministrator));
    // Both copies keep the password protected, never in clear.
    for (auto environment : {kEnvironmentX64, kEnvironmentX86}) {
        const std::string file = messageFile(environment);
        EXPECT_EQ(file.find("NeuPass7"), std::string::npos) << environment;
        EXPECT_EQ(state::databasePassword(usbProfile(), environment, loadSettings()), "NeuPass7") << environment;
    }
    EXPECT_NE(messageFile().find(std::string(kDigestMarker)), std::string::npos);

    // The logger writes its next row with the new password.
    writeJob("after.txt");
    const auto logged = auditlog::runAuditLogger(usbProfile());
    EXPECT_EQ(logged.outcome, auditlog::Outcome::Added) << db::statusName(logged.databaseStatus);
    auto rows = rawReadTable(root.host(kDatabase), "NeuPass7", "PRINTDOC");
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0][2], "after.txt");

    // And the page's login now takes the new password, not the old one.
    sheet.reset();
    settings_ui::resetProcessState();
    ui::Dialog* page = openFunctionsPage(Build::Usb);
    ASSERT_NE(page, nullptr);
    logIn(*page, kInitialAdministrator);
    EXPECT_TRUE(page->isEnabled(1126));
    logIn(*page, "neuPASS7");
    EXPECT_FALSE(page->isEnabled(1126));
}

TEST_F(PasswordChange, RowsKeptAsideWhileTheDatabaseWasBusyAreAddedAfterTheChange) {
    writeJob("while-busy.txt");
    {
        RawExclusiveLock lock(root.host(kDatabase), kInitialDatabase);
        const auto kept = auditlog::runAuditLogger(usbProfile(), {.busyTimeoutMs = 50});
        ASSERT_EQ(kept.outcome, auditlog::Outcome::KeptPending);
    }
    change(kInitialAdministrator, "N2", "N2");
    EXPECT_TRUE(databaseOpensWith("N2"));
    writeJob("next.txt");
    const auto logged = auditlog::runAuditLogger(usbProfile());
    EXPECT_EQ(logged.outcome, auditlog::Outcome::Added);
    EXPECT_EQ(logged.pendingAdded, 1u);
    auto rows = rawReadTable(root.host(kDatabase), "N2", "PRINTDOC");
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0][2], "while-busy.txt");
    EXPECT_EQ((*rows)[1][2], "next.txt");
}

TEST_F(PasswordChange, ADatabaseThatCannotTakeTheNewKeyLeavesEverythingAsItWas) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        bool databaseStays;
    };
    // In this order each case leaves the next one a database that still opens with the
    // initial password, or none at all for the last.
    std::optional<RawExclusiveLock> lock;
    const Case cases[] = {
        {"locked by another program", [&] { lock.emplace(root.host(kDatabase), kInitialDatabase); }, true},
        {"another password stored", [&] {
             ASSERT_TRUE(state::storeDatabasePassword(usbProfile(), kEnvironmentX64, "not-the-key"));
         }, true},
        {"no database path", [&] {
             profile::writeText(state::driverIniPath(usbProfile(), kEnvironmentX64), "Fax", "PrintLog", "");
         }, true},
        {"missing", [&] {
             profile::writeText(state::driverIniPath(usbProfile(), kEnvironmentX64), "Fax", "PrintLog", kDatabase);
             std::filesystem::remove(root.host(kDatabase));
         }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        settings_ui::resetProcessState();
        c.arrange();
        const std::string before = messageFile();
        const std::string beforeX86 = messageFile(kEnvironmentX86);
        bool closed = true;
        const auto record = change(kInitialAdministrator, "NeuPass7", "NeuPass7", &closed);
        lock.reset();
        EXPECT_FALSE(closed);
        ASSERT_FALSE(ui.messageBoxes().shown().empty());
        const auto& box = ui.messageBoxes().shown().back();
        EXPECT_NE(box.text, "密码修改成功");
        EXPECT_NE(box.text.find("密码未更改"), std::string::npos) << box.text;
        EXPECT_EQ(box.icon, ui::MessageBoxIcon::Warning);
        EXPECT_EQ(record.result, 0);
        EXPECT_EQ(messageFile(), before);
        EXPECT_EQ(messageFile(kEnvironmentX86), beforeX86);
        EXPECT_TRUE(administratorIs(kInitialAdministrator));
        if (c.databaseStays) {
            EXPECT_TRUE(databaseOpensWith(kInitialDatabase));
            EXPECT_FALSE(databaseOpensWith("NeuPass7"));
        }
        sheet.reset();
        host.reset();
    }
}

TEST_F(PasswordChange, ANewKeyThatCannotBeStoredIsTakenBackFromTheDatabase) {
    // The plug-in's copy of the message resource file cannot be written: the database took
    // the new key, but nobody could read it back, so the old key goes back on.
    // (Made read-only once the sheet is open: opening it clears the attribute.)
    const std::string file = state::messageResourcePath(usbProfile(), kEnvironmentX64);
    const std::string before = messageFile();
    bool closed = true;
    change(kInitialAdministrator, "NeuPass7", "NeuPass7", &closed,
           [&] { ASSERT_TRUE(setFileAttributes(file, FILE_ATTRIBUTE_READONLY)); });
    EXPECT_FALSE(closed);
    ASSERT_FALSE(ui.messageBoxes().shown().empty());
    EXPECT_NE(ui.messageBoxes().shown().back().text.find("密码未更改"), std::string::npos);
    EXPECT_TRUE(databaseOpensWith(kInitialDatabase));
    EXPECT_FALSE(databaseOpensWith("NeuPass7"));
    EXPECT_EQ(messageFile(), before);
    EXPECT_TRUE(administratorIs(kInitialAdministrator));
    // The logger's copy, written before the failure showed, holds the old password again.
    EXPECT_EQ(state::databasePassword(usbProfile(), kEnvironmentX86, loadSettings()), kInitialDatabase);
}

TEST_F(PasswordChange, RefusedInputChangesNothing) {
    struct Case {
        const char* oldPassword;
        const char* newPassword;
        const char* repeated;
        const char* text;  // nullptr: the refusal's own wording
    } cases[] = {
        {"9999", "abc", "abc", "原始密码错误，请重新输入"},
        {kInitialAdministrator, "abc", "abd", "两次密码输入不一致，请重新输入"},
        {kInitialAdministrator, "", "", "新密码不能为空，请重新输入"},
        {kInitialAdministrator, "ab]c", "ab]c", nullptr},
        {kInitialAdministrator, "ab;c", "ab;c", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newPassword);
        settings_ui::resetProcessState();
        const std::string before = messageFile();
        bool closed = true;
        change(c.oldPassword, c.newPassword, c.repeated, &closed);
        EXPECT_FALSE(closed);
        ASSERT_FALSE(ui.messageBoxes().shown().empty());
        const auto& box = ui.messageBoxes().shown().back();
        EXPECT_EQ(box.caption, "修改密码");
        EXPECT_EQ(box.icon, ui::MessageBoxIcon::Warning);
        if (c.text != nullptr) {
            EXPECT_EQ(box.text, c.text);
        }
        EXPECT_EQ(messageFile(), before);
        EXPECT_TRUE(databaseOpensWith(kInitialDatabase));
        sheet.reset();
        host.reset();
    }
}

}  // namespace
}  // namespace kvx::test
