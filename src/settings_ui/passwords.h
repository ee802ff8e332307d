// The administrator password of the device functions page and the audit database password:
// the login dialog, the change-password dialog and the change of the database's key.
#pragma once

#include <string>
#include <string_view>

#include "platform/db/database.h"
#include "platform/ui/dialog.h"

namespace kvx::settings_ui {

// Shows the administrator password dialog over `owner`: 1 once the administrator password
// was typed (letter case aside), 0 when the person gave up.
int runAdministratorLogin(platform::ui::Dialog& owner);

// Shows the change-password dialog over `owner` (USB build): 1 after a change, else 0.
int runChangePassword(platform::ui::Dialog& owner);

struct DatabasePasswordChange {
    bool changed = false;
    platform::db::Status status = platform::db::Status::Failed;
};

// Changes the audit database's key from the stored database password to `newPassword` and
// then stores the new one in protected form. The stored password is replaced only after the
// database accepted the new key and opens with it; when storing fails the old key is put
// back. Whatever fails, the database and the stored password still agree.
DatabasePasswordChange ADOOperation(std::string_view newPassword);

}  // namespace kvx::settings_ui
