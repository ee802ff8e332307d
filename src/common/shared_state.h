// Where the deliverables meet: the shared state files, the message resource file, the
// driver INI and the win.ini sections, with every section and key name.
//
// The deliverables run in separate processes (the plug-ins inside the spooler and the
// printing application, the monitor, the audit logger, the installer, the setup tool) and
// share state only through these INI files. Nothing is held open and nothing is locked:
// each value is read or written on its own through platform::profile, and the last write
// wins. Every value is text; integers are decimal text read with profile::readInt (the
// leading number, the default only when the key is missing); flags are "0" and "1".
// Section and key names compare without regard to letter case ([FAX] is [Fax]).
//
// Files of one build (names from its BuildProfile):
//   program folder  <32-bit Program Files>\VARQ\KVX520DL, one folder for both builds
//     shared state file      job information, monitor hand-shakes, printer parameters,
//                            operator answers, the job record, [FAX] PrintLog
//     message resource file  second copy, as installed
//   driver folder   "3" below the spooler's printer-driver directory of an environment
//     shared state file      database locator: [FAX] PrintLog, read by the audit logger
//     message resource file  texts, defaults and the two protected password keys
//     driver INI             [Fax] PrintLog, read by the settings UI
//   win.ini         monitor section and setup section of the build (see BuildProfile)
//
// A missing file or key gives the reader's default; nobody reports it, and nobody looks at
// the result of a write.
//
// The language monitor on the printer's spooler path is not part of this system, but the
// status monitor and the render plug-in depend on values only it writes. Its contract, in
// one place:
//   shared state file [DRVMSG] msgSending   not 0 while the spooler path talks to the printer
//                     [DRVMSG] msgCode      the printer's status code
//                     [DRVMSG] msgRun       not 0 while a job waits for the operator, whose
//                                           answer it then takes from [DRVMSG] msgResult
//                     [DRVMSG] msgData      reply text of a device query; the query's result
//                                           value is then 6007
//                     [DRVMSG] PrintCancel  1 when the job was cancelled, before the document ends
//                     [DRVSPA] Printing     not 0 while a job is printed
//                     [DRVCMD] MaxCount, Cmd1..Cmd10  commands it wants the USB monitor to send
//   win.ini [DRVSTM]  DrvInit, DrvCmd, DrvDrv   requests to the USB monitor (initialisation
//                                               sequence, command mailbox, refresh sequence)
// A device command of the settings UI is a printer-data query whose value name is the
// command text (with the build's command prefix) and whose 4-byte answer is the printer's
// status value; every byte of the page stream reaches the printer unchanged and in order.
// `kLanguageMonitorWrites` lists the keys above for stand-ins and checks.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/build_profile.h"
#include "common/settings.h"

namespace kvx::state {

// ---- Locations (Windows paths) ----

inline constexpr std::string_view kVendorFolder = "VARQ";
inline constexpr std::string_view kProductFolder = "KVX520DL";
inline constexpr std::string_view kDriverVersionFolder = "3";

// <32-bit Program Files>\VARQ\KVX520DL. The 64-bit plug-ins use the 32-bit folder too, so
// every component meets in one folder.
std::string programFolder();
// "3" below the printer-driver directory of `environment`; empty for an unknown environment.
std::string driverFolder(std::string_view environment);

// The shared state file in the program folder (job information, hand-shakes, job record).
std::string sharedStatePath(const BuildProfile& profile);
// The shared state file in the driver folder (database locator).
std::string driverSharedStatePath(const BuildProfile& profile, std::string_view environment);
// The message resource file in the driver folder: the copy every reader uses.
std::string messageResourcePath(const BuildProfile& profile, std::string_view environment);
// The second copy of the message resource file, in the program folder.
std::string programMessageResourcePath(const BuildProfile& profile);
// The driver INI in the driver folder.
std::string driverIniPath(const BuildProfile& profile, std::string_view environment);
// The audit database file in a print-log folder: a drive root ("E:\", three characters) is
// followed directly by the name, any other folder gets a backslash first.
std::string auditDatabasePath(const BuildProfile& profile, std::string_view logFolder);

// ---- Shared state file ----

// [JobInfo]: the settings of the page being printed, written by the render plug-in at
// every page start; the monitor shows some of them.
namespace jobinfo {
inline constexpr std::string_view kSection = "JobInfo";
inline constexpr std::string_view kOS = "OS";
inline constexpr std::string_view kManualDouble = "ManualDouble";
inline constexpr std::string_view kPrintQuality = "PrintQuality";
inline constexpr std::string_view kColorMode = "ColorMode";
inline constexpr std::string_view kOrientation = "Orientation";
inline constexpr std::string_view kCollate = "Collate";
inline constexpr std::string_view kTonerSave = "TonerSave";
inline constexpr std::string_view kPrintLayout = "PrintLayout";
inline constexpr std::string_view kNupPages = "NupPages";
inline constexpr std::string_view kNupOrder = "NupOrder";
inline constexpr std::string_view kNupFrame = "NupFrame";
inline constexpr std::string_view kZoomTo = "ZoomTo";
inline constexpr std::string_view kZoomRatio = "ZoomRatio";
inline constexpr std::string_view kZoomLocation = "ZoomLocation";
inline constexpr std::string_view kRotate180 = "Rotate180";
inline constexpr std::string_view kChangeStyle = "ChangeStyle";
inline constexpr std::string_view kTopMargin = "TopMargin";
inline constexpr std::string_view kLeftMargin = "LeftMargin";
inline constexpr std::string_view kPaperWidth = "PaperWidth";
inline constexpr std::string_view kPaperLength = "PaperLength";
inline constexpr std::string_view kUserWidth = "UserWidth";
inline constexpr std::string_view kUserLength = "UserLength";
inline constexpr std::string_view kPoster = "Poster";
inline constexpr std::string_view kDSided = "DSided";
inline constexpr std::string_view kDsEdge = "ds_edge";
inline constexpr std::string_view kLetterHead = "LetterHead";
inline constexpr std::string_view kWaterMark = "WaterMark";
inline constexpr std::string_view kXResolution = "xResolution";  // 1 for 1200 x 1200 dpi, else 0
inline constexpr std::string_view kYResolution = "yResolution";  // vertical dpi
inline constexpr std::string_view kCopies = "Copies";
inline constexpr std::string_view kZoomOptions = "ZoomOptions";
inline constexpr std::string_view kZoomPaperSize = "ZoomPaperSize";
inline constexpr std::string_view kPaperSize = "PaperSize";
inline constexpr std::string_view kPaperType = "PaperType";
inline constexpr std::string_view kPaperSource = "PaperSource";  // read by the monitor, written by nobody
inline constexpr std::string_view kFingerSwitch = "fingerswitch";  // settings UI, narrow access
// The monitor's defaults.
inline constexpr int kXResolutionDefault = 0;
inline constexpr int kYResolutionDefault = 600;
inline constexpr int kCopiesDefault = 1;
inline constexpr int kZoomOptionsDefault = 0;
inline constexpr int kPaperSizeDefault = 0;
inline constexpr int kPaperTypeDefault = 0;
inline constexpr int kPaperSourceDefault = 0;
inline constexpr int kFingerSwitchDefault = 0;
}  // namespace jobinfo

// [LetterHead] and [WaterMark]: the overlay record's members under their own names, written
// while the overlay is on; nobody in this system reads them.
namespace overlay {
inline constexpr std::string_view kLetterHeadSection = "LetterHead";
inline constexpr std::string_view kWaterMarkSection = "WaterMark";
inline constexpr std::string_view kPrinting = "printing";
inline constexpr std::string_view kPlacement = "placement";
inline constexpr std::string_view kType = "type";
inline constexpr std::string_view kFirstOnly = "firstonly";
inline constexpr std::string_view kIntensity = "intensity";
inline constexpr std::string_view kXOffset = "xoffset";
inline constexpr std::string_view kYOffset = "yoffset";
inline constexpr std::string_view kUnit = "unit";
inline constexpr std::string_view kText = "text";
inline constexpr std::string_view kFontName = "fontname";
inline constexpr std::string_view kFontSize = "fontsize";
inline constexpr std::string_view kFontColor = "fontcolor";
inline constexpr std::string_view kAngle = "angle";
inline constexpr std::string_view kUnderline = "underline";
inline constexpr std::string_view kBold = "bold";
inline constexpr std::string_view kItalic = "italic";
inline constexpr std::string_view kOutline = "outline";
inline constexpr std::string_view kStrikeout = "strikeout";
inline constexpr std::string_view kFile = "file";
inline constexpr std::string_view kFormat = "format";
inline constexpr std::string_view kImageSize = "imagesize";
}  // namespace overlay

// [PRINT]: the job record of the document that ended. The render plug-in writes the name at
// document start and the rest at document end, starts the audit logger, and then sets every
// key but the name to " " (counts then read 0).
namespace print {
inline constexpr std::string_view kSection = "PRINT";
inline constexpr std::string_view kDocumentName = "strDocmentName";  // spelled as the file has it
inline constexpr std::string_view kUserName = "UserName";
inline constexpr std::string_view kComputerName = "ComputerName";
inline constexpr std::string_view kPrintTime = "strPrintTime";
inline constexpr std::string_view kPageNum = "PageNum";
inline constexpr std::string_view kCopies = "Copies";
inline constexpr std::string_view kPrintResult = "PrintResult";
inline constexpr std::string_view kBlank = " ";
inline constexpr std::string_view kResultSuccess = "成功";
inline constexpr std::string_view kResultStopped = "停止";
inline constexpr std::string_view kResultFailed = "失败";
// What became of the job's audit row, written by the audit logger once it knows: "added",
// or where the row waits and why ("kept in PATH: REASON"), or "lost: REASON" when no place
// could keep it. The render plug-in writes it when the logger cannot be started. It is not
// blanked with the record: it tells of the last job until the next one's logger replaces it.
inline constexpr std::string_view kLogResult = "LogResult";

// One job record at a time per machine and build: the render plug-in holds this named mutex
// from writing the record until the audit logger has taken it in, which the logger says by
// setting the named event below.
inline std::string recordLockName(const BuildProfile& profile) {
    return std::string(profile.sharedStateFile) + " PRINT";
}
inline std::string recordTakenEventName(const BuildProfile& profile) {
    return std::string(profile.auditLoggerName) + " record taken";
}
}  // namespace print

// [DRVMSG]: the hand-shake between the spooler path, the monitor and the settings UI.
// One writer per direction: msgRun set by the language monitor and cleared by the status
// monitor; msgSending set and cleared by the side that runs the exchange.
namespace drvmsg {
inline constexpr std::string_view kSection = "DRVMSG";
inline constexpr std::string_view kMsgSending = "msgSending";
inline constexpr std::string_view kMsgCode = "msgCode";
inline constexpr std::string_view kMsgRun = "msgRun";
inline constexpr std::string_view kMsgResult = "msgResult";    // 0, 1, 2, 4, 8 or 68
inline constexpr std::string_view kMsgWorking = "msgWorking";
inline constexpr std::string_view kMsgCmd = "msgCmd";
inline constexpr std::string_view kMsgData = "msgData";
inline constexpr std::string_view kPortInUse = "PortInUse";
inline constexpr std::string_view kPrintCancel = "PrintCancel";
inline constexpr int kMsgSendingDefault = 0;
inline constexpr int kMsgCodeDefault = 1001;
inline constexpr int kMsgRunDefault = 0;
inline constexpr int kPrintCancelDefault = 0;
// Result value of a device command whose reply text stands in msgData.
inline constexpr int kReplyInMsgData = 6007;
}  // namespace drvmsg

// [DRVSPA]
namespace drvspa {
inline constexpr std::string_view kSection = "DRVSPA";
inline constexpr std::string_view kPrinting = "Printing";
inline constexpr std::string_view kZPort = "zPort";
inline constexpr int kPrintingDefault = 0;
inline constexpr std::string_view kZPortDefault = "NONE";
inline constexpr std::size_t kZPortCapacity = 32;
}  // namespace drvspa

// [DRVDRV]: queue name and the monitor's switches (from the shipped file or from outside).
namespace drvdrv {
inline constexpr std::string_view kSection = "DRVDRV";
inline constexpr std::string_view kMdl = "MDL";
inline constexpr std::string_view kNoOrderAuto = "NoOrderAuto";
inline constexpr std::string_view kMonitorTime = "MonitorTime";
inline constexpr std::string_view kCommErr = "CommErr";
inline constexpr std::string_view kConfErr = "ConfErr";
inline constexpr std::string_view kWarnErr = "WarnErr";
inline constexpr std::string_view kTonerLow = "TonerLow";
inline constexpr std::string_view kOtherLow = "OtherLow";
inline constexpr std::string_view kOrderOnline = "OrderOnline";
inline constexpr std::string_view kOtherErrors = "OtherErrors";
inline constexpr std::string_view kSkipBlankPage = "SkipBlankPage";
inline constexpr std::string_view kIgnorePaper = "IgnorePaper";
inline constexpr std::string_view kAvoidMemory = "AvoidMemory";
inline constexpr std::string_view kAutoContinue = "AutoContinue";
inline constexpr std::string_view kMonitorPrint = "MonitorPrint";
inline constexpr std::string_view kExtendedArea = "ExtendedArea";
inline constexpr std::string_view kAllowMonitor = "AllowMonitor";
inline constexpr int kNoOrderAutoDefault = 0;
inline constexpr int kMonitorTimeDefault = 3;
inline constexpr int kCommErrDefault = 1;
inline constexpr int kConfErrDefault = 0;
inline constexpr int kWarnErrDefault = 1;
inline constexpr int kTonerLowDefault = 2;
inline constexpr int kOtherLowDefault = 1;
inline constexpr int kOrderOnlineDefault = 1;
inline constexpr int kOtherErrorsDefault = 1;
inline constexpr int kSkipBlankPageDefault = 0;
inline constexpr int kIgnorePaperDefault = 0;
inline constexpr int kAvoidMemoryDefault = 0;
inline constexpr int kAutoContinueDefault = 1;  // 0 when the setup section's STM is not 0
inline constexpr int kMonitorPrintDefault = 1;
inline constexpr int kExtendedAreaDefault = 0;
inline constexpr int kAllowMonitorDefault = 1;
}  // namespace drvdrv

// [DRVSET]: written and read by the monitor (day check and printer settings in index form).
namespace drvset {
inline constexpr std::string_view kSection = "DRVSET";
inline constexpr std::string_view kYear = "Year";
inline constexpr std::string_view kMonth = "Month";
inline constexpr std::string_view kDay = "Day";
inline constexpr std::string_view kTonerLow = "TonerLow";
inline constexpr std::string_view kPopupOrder = "PopupOrder";
inline constexpr std::string_view kSleepMode = "SleepMode";
inline constexpr std::string_view kCassettePaper = "CassettePaper";
inline constexpr std::string_view kTonerOutError = "TonerOutError";
inline constexpr std::string_view kFeedOffset = "FeedOffset";
inline constexpr std::string_view kScanOffset = "ScanOffset";
}  // namespace drvset

// [DRVGET]: the printer's replies as the monitor stored them.
namespace drvget {
inline constexpr std::string_view kSection = "DRVGET";
inline constexpr std::string_view kFWVersion = "FWVersion";
inline constexpr std::string_view kOPLVersion = "OPLVersion";
inline constexpr std::string_view kSleepMode = "SleepMode";
inline constexpr std::string_view kCassettePaper = "CassettePaper";
inline constexpr std::string_view kTonerOutError = "TonerOutError";
inline constexpr std::string_view kFeedOffset = "FeedOffset";
inline constexpr std::string_view kScanOffset = "ScanOffset";
inline constexpr std::string_view kInstalledMemory = "InstalledMemory";
inline constexpr std::string_view kAvailableMemory = "AvailableMemory";
inline constexpr std::string_view kTonerRemain = "TonerRemain";
inline constexpr std::string_view kTonerPartNumber = "TonerPartNumber";
inline constexpr std::string_view kTotalPages = "TotalPages";
inline constexpr std::string_view kJamCounts = "JamCounts";
inline constexpr std::string_view kGenuineTonerCount = "GenuineTonerCount";
inline constexpr std::string_view kNonGenuineTonerCount = "NonGenuineTonerCount";
inline constexpr std::string_view kGenuineToner = "GenuineToner";
inline constexpr std::string_view kOPCRemain = "OPCRemain";
inline constexpr std::string_view kOPCPartNumber = "OPCPartNumber";
inline constexpr std::string_view kRunPaperSource = "RunPaperSource";
inline constexpr std::string_view kRunPaperSize = "RunPaperSize";
inline constexpr std::string_view kHostName = "HostName";
inline constexpr std::string_view kUsbID = "UsbID";
inline constexpr std::string_view kCommMode = "CommMode";
inline constexpr std::string_view kModelID = "ModelID";
inline constexpr std::string_view kConFWDate = "ConFWDate";
inline constexpr std::string_view kEngFWVer = "EngFWVer";
}  // namespace drvget

// [DRVCMD]: the command mailbox the USB monitor works off.
namespace drvcmd {
inline constexpr std::string_view kSection = "DRVCMD";
inline constexpr std::string_view kMaxCount = "MaxCount";  // 0..10
inline constexpr std::string_view kRun = "Run";
inline constexpr std::string_view kResult = "Result";
inline constexpr int kMaxCountDefault = 0;
inline constexpr int kMaxCommands = 10;
inline constexpr std::string_view kCmdDefault = "0";
inline constexpr std::size_t kCmdMaxLength = 63;  // without the closing semicolon
// "Cmd1" .. "Cmd10"; `index` from 1 to kMaxCommands.
std::string cmdKey(int index);
}  // namespace drvcmd

// [FINGER]: the name the next fingerprint command applies to.
namespace finger {
inline constexpr std::string_view kSection = "FINGER";
inline constexpr std::string_view kRegisterFinger = "RegisterFinger";
inline constexpr std::string_view kDeleteSingleFinger = "DeleteSingleFinger";
}  // namespace finger

// [FAX] PrintLog: the audit database path, in both copies of the shared state file and in
// the driver INI (which spells the section [Fax]; it is the same section).
namespace fax {
inline constexpr std::string_view kSection = "FAX";
inline constexpr std::string_view kPrintLog = "PrintLog";
inline constexpr std::size_t kPrintLogCapacity = 260;
}  // namespace fax

// ---- Message resource file ----

namespace setdrv {
inline constexpr std::string_view kSection = "SETDRV";
inline constexpr std::string_view kPaperUserDefined = "PAPER_USERDEFINED";
inline constexpr std::string_view kPaperUserDefinedDefault = "User Defined Size";
inline constexpr std::size_t kPaperUserDefinedCapacity = 32;
// Verifier of the administrator password (a digest; see common/secrets.h).
inline constexpr std::string_view kAdministratorPassword = "TELEPHONENUMBER";
// The audit database password in protected form (see common/secrets.h).
inline constexpr std::string_view kDatabasePassword = "IPHONENUMBER";
}  // namespace setdrv

namespace common_section {
inline constexpr std::string_view kSection = "COMMON";
inline constexpr std::string_view kPrinterName = "PRINTER_NAME";  // default: the product name
inline constexpr std::size_t kPrinterNameCapacity = 32;           // 31 characters
}  // namespace common_section

namespace filename {
inline constexpr std::string_view kSection = "FILENAME";
inline constexpr std::string_view kHelpFile = "FN_DRV_HLP";
inline constexpr std::string_view kHelpFileDefault = "R7UZO0DE.HLP";
}  // namespace filename

namespace dlg_msg {
inline constexpr std::string_view kSection = "DLG_MSG";
// "T%03d" for ids below 180, "I%03d" for the others.
std::string key(int id);
}  // namespace dlg_msg

namespace item {
inline constexpr std::string_view kSection = "ITEM";
// "iv%03d" and its short form "iv%03ds".
std::string key(int id);
std::string shortKey(int id);
}  // namespace item

namespace fw_msg {
inline constexpr std::string_view kSection = "FW_MSG";
// A status's text lines: the message key followed by "i1" to "i9"; the caption line "c2".
std::string lineKey(std::string_view messageKey, int line);
std::string captionKey(std::string_view messageKey);
inline constexpr std::string_view kReadyLine = "V_READYi1";
inline constexpr std::string_view kReadyLineText = "打印机就绪";
}  // namespace fw_msg

namespace website {
inline constexpr std::string_view kSection = "WEBSITE";
inline constexpr std::string_view kCurrent = "current";  // default: the supplies address setting
inline constexpr std::size_t kCurrentCapacity = 260;
}  // namespace website

// Readers of the message resource file (driver folder copy) with the defaults that hold
// when the file or the key is missing. Values are UTF-8 (code page 936 on disk).
std::string printerName(const BuildProfile& profile, std::string_view environment);
std::u16string userDefinedSizeName(const BuildProfile& profile, std::string_view environment);
std::string helpFileName(const BuildProfile& profile, std::string_view environment);
std::string suppliesWebAddress(const BuildProfile& profile, std::string_view environment,
                               const Settings& settings);

// The two protected keys of [SETDRV] (forms: common/secrets.h). The database password is
// the initial password setting while the key is missing, std::nullopt when the stored
// value cannot be revealed; the administrator password is the initial one while its
// verifier is missing. A clear-text value left by an older installation is rewritten in
// the stored form on first use.
std::optional<std::string> databasePassword(const BuildProfile& profile, std::string_view environment,
                                            const Settings& settings);
bool storeDatabasePassword(const BuildProfile& profile, std::string_view environment, std::string_view password);
bool verifyAdministratorPassword(const BuildProfile& profile, std::string_view environment,
                                 std::string_view candidate, const Settings& settings);
bool storeAdministratorPassword(const BuildProfile& profile, std::string_view environment,
                                std::string_view password);

// ---- win.ini (section names are the build's monitorSection / setupSection) ----

namespace winini {
// Monitor section.
inline constexpr std::string_view kStmInUse = "StmInUse";
inline constexpr std::string_view kPgmCode = "PgmCode";
inline constexpr std::string_view kConnect = "Connect";
inline constexpr std::string_view kDrvInit = "DrvInit";                // USB build only
inline constexpr std::string_view kDrvCmd = "DrvCmd";                  // USB build only
inline constexpr std::string_view kDrvDrv = "DrvDrv";                  // USB build only
inline constexpr std::string_view kPrintPortInUse = "PrintPortInUse";  // network build only
inline constexpr std::size_t kPrintPortInUseCapacity = 32;
// Setup section.
inline constexpr std::string_view kAutoSelect = "AUTOSELECT";          // USB build only
inline constexpr std::string_view kStm = "STM";
inline constexpr std::string_view kDriver = "Driver";
}  // namespace winini

// ---- OEMF.ini in the printer-driver directory (outside this system) ----

namespace oemf {
inline constexpr std::string_view kFile = "OEMF.ini";
inline constexpr std::string_view kSection = "Fax";
inline constexpr std::string_view kNetFax = "NetFax";  // cleared when the network build is removed
}  // namespace oemf

// ---- The language monitor's writes ----

enum class SharedFile { SharedState, WinIniMonitorSection };

struct KeyRef {
    SharedFile file;
    std::string_view section;  // empty for win.ini: the build's monitorSection
    std::string_view key;
};

// Every key the language monitor writes. It also reads [DRVMSG] msgResult, the operator's
// answer, after the status monitor has cleared msgRun.
inline constexpr std::array<KeyRef, 20> kLanguageMonitorWrites{{
    {SharedFile::SharedState, drvmsg::kSection, drvmsg::kMsgSending},
    {SharedFile::SharedState, drvmsg::kSection, drvmsg::kMsgCode},
    {SharedFile::SharedState, drvmsg::kSection, drvmsg::kMsgRun},
    {SharedFile::SharedState, drvmsg::kSection, drvmsg::kMsgData},
    {SharedFile::SharedState, drvmsg::kSection, drvmsg::kPrintCancel},
    {SharedFile::SharedState, drvspa::kSection, drvspa::kPrinting},
    {SharedFile::SharedState, drvcmd::kSection, drvcmd::kMaxCount},
    {SharedFile::SharedState, drvcmd::kSection, "Cmd1"},
    {SharedFile::SharedState, drvcmd::kSection, "Cmd2"},
    {SharedFile::SharedState, drvcmd::kSection, "Cmd3"},
    {SharedFile::SharedState, drvcmd::kSection, "Cmd4"},
    {SharedFile::SharedState, drvcmd::kSection, "Cmd5"},
    {SharedFile::SharedState, drvcmd::kSection, "Cmd6"},
    {SharedFile::SharedState, drvcmd::kSection, "Cmd7"},
    {SharedFile::SharedState, drvcmd::kSection, "Cmd8"},
    {SharedFile::SharedState, drvcmd::kSection, "Cmd9"},
    {SharedFile::SharedState, drvcmd::kSection, "Cmd10"},
    {SharedFile::WinIniMonitorSection, "", winini::kDrvInit},
    {SharedFile::WinIniMonitorSection, "", winini::kDrvCmd},
    {SharedFile::WinIniMonitorSection, "", winini::kDrvDrv},
}};

}  // namespace kvx::state
