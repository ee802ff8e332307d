// The monitor's resources: dialog 140 with its controls, the tray menu 841 and the images.
#pragma once

#include "common/build_profile.h"
#include "platform/ui/dialog_template.h"

namespace kvx::monitor {

// These ids tie the dialog template built by makeMonitorResources to any code that finds its
// controls by number, so a change here changes both sides together.
inline constexpr int IDD_MONITOR = 140;
inline constexpr int IDB_OTHER = 328;    // picture of a status that is neither warning nor error
inline constexpr int IDB_ERROR = 329;
inline constexpr int IDB_WARNING = 330;
inline constexpr int IDI_TRAY = 840;     // tray icon id and its image
inline constexpr int IDR_TRAY_MENU = 841;
// Command ids of the two tray menu items, added to menu 841 by makeMonitorResources.
inline constexpr int ID_TRAY_OPEN = 32776;
inline constexpr int ID_TRAY_EXIT = 32774;
inline constexpr int WM_TRAY_CALLBACK = 0x0400 + 5;  // 1029

inline constexpr int IDC_PICTURE = 1401;
inline constexpr int IDC_STATUS_TITLE = 1402;
inline constexpr int IDC_STATUS_TEXT = 1403;
inline constexpr int IDC_CONSUMABLES = 1404;
inline constexpr int IDC_ORDER = 1405;
inline constexpr int IDC_TONER_LABEL = 1406;
inline constexpr int IDC_TONER = 1407;
inline constexpr int IDC_TONER_PERCENT = 1408;
inline constexpr int IDC_DRUM_LABEL = 1409;
inline constexpr int IDC_DRUM = 1410;
inline constexpr int IDC_DRUM_PERCENT = 1411;
inline constexpr int IDC_JOB_GROUP = 1412;
// The numbering has gaps (1413, 1416, 1418, 1420, 1422) that no control here uses.
inline constexpr int IDC_COPIES = 1414;
inline constexpr int IDC_COLLATED = 1415;
inline constexpr int IDC_QUALITY = 1417;
// Paper size, source and type are value fields; their captions in the template are plain labels
// without an id of their own.
inline constexpr int IDC_PAPER_SIZE = 1419;
inline constexpr int IDC_PAPER_SOURCE = 1421;
inline constexpr int IDC_PAPER_TYPE = 1423;
// Three answer buttons and Close, laid out left to right along the bottom of the dialog.
inline constexpr int IDC_CONTINUE = 1424;
inline constexpr int IDC_CONTINUE_RETRY = 1425;
inline constexpr int IDC_CANCEL_JOB = 1426;
inline constexpr int IDC_CLOSE = 1427;

inline constexpr int kTitleCapacity = 64;
inline constexpr int kTextCapacity = 512;

platform::ui::Resources makeMonitorResources(const BuildProfile& profile);

}  // namespace kvx::monitor
