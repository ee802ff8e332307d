// Numbers of the installer wizard's dialogs, controls and pictures.
#pragma once

namespace kvx::installer::wizard {

// Dialogs.
inline constexpr int IDD_WELCOME = 106;   // page 1
inline constexpr int IDD_OPERATION = 107; // page 2, add or remove
inline constexpr int IDD_SELECT = 108;    // page 3, driver selection
inline constexpr int IDD_PROGRESS = 110;  // page 4
inline constexpr int IDD_FINISH = 111;    // page 5
inline constexpr int IDD_IPADDRESS = 135; // the network printer's address

// Pictures.
inline constexpr int IDB_WELCOME = 131;     // the whole welcome page
inline constexpr int IDB_BACKGROUND = 143;  // behind pages 2 to 5
inline constexpr int IDB_DRIVERS = 138;     // beside the driver boxes of page 3

// Controls.
inline constexpr int IDC_DESCRIPTION = 1003;  // hidden description of pages 2 and 3
inline constexpr int IDC_PROGRESS = 1004;
inline constexpr int IDC_FROM_LINE = 1015;
inline constexpr int IDC_TO_LINE = 1016;
inline constexpr int IDC_ADD = 1023;
inline constexpr int IDC_REMOVE = 1024;
inline constexpr int IDC_LOCAL_PRINT = 1025;
inline constexpr int IDC_NETWORK_PRINT = 1026;
inline constexpr int IDC_LOCAL_SCAN = 1027;
inline constexpr int IDC_NETWORK_SCAN = 1028;
inline constexpr int IDC_OPERATION_GROUP = 1029;  // page 3
inline constexpr int IDC_STATUS_LINE = 1029;      // page 4
inline constexpr int IDC_TOP_LINE = 1030;
inline constexpr int IDC_IPADDRESS = 1031;
inline constexpr int IDC_RESTART = 1034;
inline constexpr int IDC_DESCRIPTION_LINE = 1035;
inline constexpr int IDC_SELECT_TEXT = 1036;
inline constexpr int IDC_MANUAL = 1038;
inline constexpr int IDC_DRIVER_GROUP = 1043;
inline constexpr int IDC_STEP1 = 1046;  // step labels 1046 to 1049
inline constexpr int IDC_STEP4 = 1049;
inline constexpr int IDC_DESCRIPTION_GROUP = 1050;  // page 2's "描述" group (its own number)

}  // namespace kvx::installer::wizard
