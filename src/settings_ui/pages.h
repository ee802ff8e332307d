// The plug-in's sheet pages: their dialog procedures and what they share.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/oemdev_layout.h"
#include "platform/cpsui/page_procedure.h"
#include "platform/ui/dialog.h"
#include "platform/unidrv/oem_ui.h"

namespace kvx::settings_ui {

inline constexpr int kOtherOptionsDialog = 113;
inline constexpr int kDeviceFunctionsDialog = 112;
inline constexpr int kAboutDialog = 122;
inline constexpr int kAdministratorLoginDialog = 840;
inline constexpr int kChangePasswordDialog = 841;
// Password boxes take at most this many characters.
inline constexpr int kPasswordTextLimit = 259;
inline constexpr int kWaterMarkEditorDialog = 129;
// The driver's picture on the About page, in its owner-drawn control.
inline constexpr int kDriverPictureBitmap = 328;
inline constexpr int kDriverPictureControl = 1221;

platform::INT_PTR OtherOptionsDlgProc(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                      platform::LPARAM lParam);
platform::INT_PTR PaperQualityDlgProc(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                      platform::LPARAM lParam);
platform::INT_PTR VersionDlgProc(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam);

// The registered names of a "FingerName?" reply: a comma starts an entry (dropping what came
// before it), a hyphen ends one, a semicolon ends the last and the walk; empty entries are
// skipped and entries are cut to 255 characters. "3,Anna-4,Ben;" gives Anna and Ben.
std::vector<std::string> parseFingerNames(std::string_view reply);
// The watermark editor over `page`, on the device modes of the page's sheet parameter block:
// 1 after OK, 0 after Cancel or closing the window.
int runWaterMarkEditor(platform::ui::Dialog& page);
// The editor's procedure on the device modes of `param` (for hosts that show it themselves).
std::unique_ptr<platform::ui::DialogProcedure> makeWaterMarkEditor(platform::OEMUIPSPARAM* param);

// The sheet parameter block a page keeps with its window (set at WM_INITDIALOG).
platform::OEMUIPSPARAM* sheetParamOf(platform::HWND window);
// Keeps the block of the page record given at WM_INITDIALOG with the window.
platform::OEMUIPSPARAM* keepSheetParam(platform::HWND window, platform::LPARAM initParam);

// Copies between the public device mode and the record at a page's activation.
void MY2DM(const OEMDEV& dev, platform::DEVMODEW& dm);
void DM2MY(const platform::DEVMODEW& dm, OEMDEV& dev);

// Help: F1 on a control, and the sheet's help button (PSN_HELP).
void helpOnControl(int controlId);
void helpForSheet();

// The notification part every page shares: traces, copies at activation, answers.
// `publicToRecord`: the device pages copy the public mode into the record, the
// other-options page the other way.
platform::INT_PTR commonNotify(platform::HWND window, platform::LPARAM lParam, bool publicToRecord);

}  // namespace kvx::settings_ui
