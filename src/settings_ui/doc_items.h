// The document tree's callback and the parts of it worth naming on their own.
#pragma once

#include "common/oemdev_layout.h"
#include "platform/unidrv/oem_ui.h"

namespace kvx::settings_ui {

// The tree's callback the plug-in registers in the document tree.
platform::LONG DocUICB2(platform::CPSUICBPARAM* callback, platform::OEMCUIPPARAM* param);

// The copies item's selection after a change from `previous` to `selection`: stepping up
// from 999 gives 1, stepping down from 1 gives 999, more than 999 gives 999.
platform::LONG wrapCopyCount(platform::LONG selection, platform::LONG previous);

// Writes item selection `s` of the item counting as `identifier` into the record.
void mapItem(int identifier, platform::SHORT s, platform::DEVMODEW* publicDm, OEMDEV& dev);

// Sets the thread's last error to ERROR_INVALID_PARAMETER.
void setLastErrorInvalid();

}  // namespace kvx::settings_ui
