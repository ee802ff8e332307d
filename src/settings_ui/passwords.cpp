// The administrator password dialog (840), the change-password dialog (841) and the change
// of the audit database's key that goes with it.
#include "settings_ui/passwords.h"

#include <filesystem>
#include <optional>

#include "common/secrets.h"
#include "common/settings.h"
#include "common/shared_state.h"
#include "platform/fs/paths.h"
#include "platform/profile/profile.h"
#include "settings_ui/pages.h"
#include "settings_ui/settings_ui.h"
#include "settings_ui/ui_state.h"

namespace kvx::settings_ui {

using namespace platform;
using db::Database;
using db::Status;

namespace {

enum Control : int {
    kLoginBox = 1530,
    kLoginOk = 1531,
    kLoginCancel = 1532,
    kOldBox = 1533,
    kNewBox = 1534,
    kRepeatBox = 1535,
    kChangeOk = 1536,
    kChangeCancel = 1537,
};

constexpr std::string_view kChangeCaption = "修改密码";
// How long the change waits for another program to let go of the database.
constexpr int kDatabaseWaitMs = 500;

// The plug-in is a 64-bit library: its copies of the shared files are that environment's.
constexpr std::string_view kUiEnvironment = kEnvironmentX64;

bool administratorPasswordIs(std::string_view candidate) {
    return state::verifyAdministratorPassword(buildProfile(), kUiEnvironment, candidate, loadSettings());
}

// The audit logger is a 32-bit program and reads the database password from its own
// environment's copy of the message resource file; that copy has to follow the change, or
// the logger would be locked out of the database.
std::vector<std::string_view> environmentsHoldingTheDatabasePassword() {
    std::vector<std::string_view> environments{kUiEnvironment};
    const std::string other = state::messageResourcePath(buildProfile(), kEnvironmentX86);
    std::error_code ec;
    if (other != state::messageResourcePath(buildProfile(), kUiEnvironment) &&
        std::filesystem::is_regular_file(hostPath(other), ec)) {
        environments.push_back(kEnvironmentX86);
    }
    return environments;
}

bool storeDatabasePasswordEverywhere(std::string_view password) {
    bool stored = true;
    for (std::string_view environment : environmentsHoldingTheDatabasePassword()) {
        stored = state::storeDatabasePassword(buildProfile(), environment, password) && stored;
    }
    return stored;
}

Status rekey(const std::string& databasePath, std::string_view from, std::string_view to) {
    Database database = Database::open(databasePath, from, {.busyTimeoutMs = kDatabaseWaitMs});
    if (!database.isOpen()) return database.status();
    return database.changePassword(to);
}

bool loginCommand(ui::Dialog& dialog, int id) {
    switch (id) {
        case kLoginOk:
        case ui::IDOK:  // Enter: the default button, never a way round the check
            if (administratorPasswordIs(dialog.text(kLoginBox))) {
                dialog.end(1);
            } else {
                dialog.messageBox("密码错误，请重新输入", "密码错误", ui::MessageBoxIcon::Warning);
                dialog.setText(kLoginBox, "");
            }
            return true;
        case kLoginCancel:
        case ui::IDCANCEL: dialog.end(0); return true;
        default: return false;
    }
}

void warn(ui::Dialog& dialog, std::string_view text) {
    dialog.messageBox(text, kChangeCaption, ui::MessageBoxIcon::Warning);
}

// OK of the change-password dialog; true when the dialog may close.
bool changeCommand(ui::Dialog& dialog) {
    const std::string oldPassword = dialog.text(kOldBox);
    const std::string newPassword = dialog.text(kNewBox);
    const std::string repeated = dialog.text(kRepeatBox);
    if (!administratorPasswordIs(oldPassword)) {
        warn(dialog, "原始密码错误，请重新输入");
        return false;
    }
    if (!passwordsEqualIgnoringCase(newPassword, repeated)) {
        warn(dialog, "两次密码输入不一致，请重新输入");
        return false;
    }
    if (newPassword.empty()) {
        warn(dialog, "新密码不能为空，请重新输入");
        return false;
    }
    if (newPassword.find_first_of("];") != std::string::npos) {
        warn(dialog, "新密码不能含有\"]\"或\";\"，请重新输入");
        return false;
    }
    // The administrator password follows the database, never the other way round: a
    // change the database refused leaves both passwords as they were.
    const std::optional<std::string> previous = state::databasePassword(buildProfile(), kUiEnvironment, loadSettings());
    const DatabasePasswordChange change = ADOOperation(newPassword);
    if (!change.changed) {
        warn(dialog, "数据库密码无法修改（数据库不存在、正被使用或密码不符），密码未更改");
        return false;
    }
    if (!state::storeAdministratorPassword(buildProfile(), kUiEnvironment, newPassword)) {
        // The database and its stored password go back to the old one, so the three agree.
        const std::string databasePath =
            profile::readText(state::driverIniPath(buildProfile(), kUiEnvironment), state::fax::kSection,
                              state::fax::kPrintLog, "",
                              state::fax::kPrintLogCapacity);
        if (previous && rekey(databasePath, newPassword, *previous) == Status::Ok) {
            storeDatabasePasswordEverywhere(*previous);
        }
        warn(dialog, "管理员密码无法保存，密码未更改");
        return false;
    }
    dialog.messageBox("密码修改成功", kChangeCaption, ui::MessageBoxIcon::None, ui::MessageBoxButtons::Ok);
    return true;
}

}  // namespace

int runAdministratorLogin(ui::Dialog& owner) {
    ui::ProcedureFunction procedure([](ui::Dialog& dialog, const ui::Message& message) {
        if (message.kind != ui::MessageKind::Command) return false;
        return loginCommand(dialog, message.id);
    });
    return owner.runModal(uiResources(buildProfile()), kAdministratorLoginDialog, procedure) == 1 ? 1 : 0;
}

int runChangePassword(ui::Dialog& owner) {
    ui::ProcedureFunction procedure([](ui::Dialog& dialog, const ui::Message& message) {
        if (message.kind != ui::MessageKind::Command) return false;
        switch (message.id) {
            case kChangeOk:
            case ui::IDOK:
                if (changeCommand(dialog)) dialog.end(1);
                return true;
            case kChangeCancel:
            case ui::IDCANCEL: dialog.end(0); return true;
            default: return false;
        }
    });
    return owner.runModal(uiResources(buildProfile()), kChangePasswordDialog, procedure) == 1 ? 1 : 0;
}

DatabasePasswordChange ADOOperation(std::string_view newPassword) {
    kTrace.verbose("ADOOperation() entry.\r\n");
    DatabasePasswordChange result;
    const std::string databasePath =
        profile::readText(state::driverIniPath(buildProfile(), kUiEnvironment), state::fax::kSection,
                          state::fax::kPrintLog, "", state::fax::kPrintLogCapacity);
    const std::optional<std::string> current = state::databasePassword(buildProfile(), kUiEnvironment, loadSettings());
    if (databasePath.empty()) {
        result.status = Status::NotFound;
    } else if (!current) {
        result.status = Status::WrongPassword;  // the stored password cannot be revealed
    } else {
        kTrace.verbose("ADOOperation() 1.\r\n");
        result.status = rekey(databasePath, *current, newPassword);
        if (result.status == Status::Ok && !storeDatabasePasswordEverywhere(newPassword)) {
            // The new key cannot be remembered: put the old one back rather than leave a
            // database nobody knows the password of.
            rekey(databasePath, newPassword, *current);
            storeDatabasePasswordEverywhere(*current);
            result.status = Status::Failed;
        }
        result.changed = result.status == Status::Ok;
    }
    if (!result.changed) kTrace.error("ADOOperation() failed: %s\r\n", db::statusName(result.status));
    kTrace.verbose("ADOOperation() Leave.\r\n");
    return result;
}

}  // namespace kvx::settings_ui
