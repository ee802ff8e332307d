/*
 * Shows a printer's status in a dialog and answers its prompts. Each poll reads the sending flag
 * and the driver switches from the shared state file, collects status codes from the USB protocol
 * or the network path, lets `selectStatus` pick a row of the status table, and shows that row's
 * title, text, picture, toner and drum figures and buttons. Button answers go back into the shared
 * state as a result code, sometimes with a job command sent through the protocol first. `dialog_`
 * must be set, by `open()` or the InitDialog message, before any other method runs. In alert mode
 * the dialog ends itself once the printer is ready or printing again, or once a prompt is
 * answered.
 */
#include "monitor/app/cmonitor_dlg.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "common/shared_state.h"
#include "monitor/app/job_info_view.h"
#include "monitor/app/mailbox.h"
#include "monitor/app/monitor_resources.h"
#include "monitor/app/notices.h"
#include "monitor/parameter_replies.h"
#include "monitor/status_table.h"
#include "platform/profile/profile.h"
#include "platform/ui/dialog_units.h"

namespace kvx::monitor {

namespace {

namespace ui = platform::ui;
namespace profile = platform::profile;
namespace dm = state::drvmsg;
namespace dd = state::drvdrv;

using namespace std::chrono_literals;

// Row indexes into `statusTable()`, compared with `row_` in `unchangedStops` to hide the window
// while idle.
constexpr std::size_t kReadyRow = 1;     // code 1
constexpr std::size_t kTestModeRow = 71; // code 1013
constexpr int kPrintingCode = 1001;
constexpr int kNoPrinterCode = 5001;
constexpr int kParallelPortCode = 5003;
// `repeat_` wraps back to 0 once it passes this value, in both `closeBox` and `unchangedStops`.
constexpr int kRepeatLimit = 10;

// A linear search of the list; an empty list gives false.
bool among(int code, std::initializer_list<int> codes) { return std::find(codes.begin(), codes.end(), code) != codes.end(); }

// Codes the spooler path reports for a stopped job: shown as they are, without polling.
bool isJobErrorCode(int code) {
    return among(code, {8, 2008, 2010, 2012, 3000, 3016, 3026, 3038, 3068, 3069, 3073, 3074, 6338, 6365, 6366, 6368}) ||
           (code >= 3063 && code <= 3066) || (code >= 3171 && code <= 3174) || (code >= 4000 && code <= 4002) ||
           (code >= 5001 && code <= 5003) || code == 3076;
}

// Feed jams and empty trays: the printer tries the page again.
bool isRetryCode(int code) { return among(code, {3019, 3078, 6379}) || (code >= 3080 && code <= 3085); }
// `answer` and `escapeKey` turn these codes into page add or delete commands; both are also job
// error codes.
bool isMismatchCode(int code) { return code == 2008 || code == 3026; }

// `update` compares the row's message key, not its code, to decide when an alert window ends.
bool isReadyOrPrintingMessage(const StatusRow& row) {
    return row.messageKey == "V_READY" || row.messageKey == "V_PRINTING";
}

// Fingerprint results pop the window up even when their row's status class is None.
bool isFingerprintResult(const StatusRow& row) { return row.messageKey.starts_with("V_FINGER_"); }

// Pads to at least four digits: 7 gives "0007", and 12345 stays "12345". Sixteen bytes hold any
// int.
std::string fourDigits(int code) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", code);
    return text;
}

}  // namespace

// Only stores the services and settings; the window itself is made by `open()`.
CMonitorDlg::CMonitorDlg(MonitorServices& services, CPPL_W3& protocol, MonitorFiles files, bool alertMode, int portNumber)
    : services_(services),
      protocol_(protocol),
      files_(std::move(files)),
      messages_(files_.messageResource),
      alertMode_(alertMode),
      portNumber_(portNumber) {}

// A null window means failure. In alert mode the window is moved to the corner only if it has not
// already ended.
bool CMonitorDlg::open() {
    dialog_ = services_.desktop->openMainWindow(IDD_MONITOR, *this);
    if (!dialog_) return false;
    if (alertMode_ && !dialog_->ended()) showAtBottomRight();
    return true;
}

// Every switch and message field is read and written in `files_.sharedState` through these two
// helpers.
int CMonitorDlg::readState(std::string_view section, std::string_view key, int fallback) const {
    return profile::readInt(files_.sharedState, section, key, fallback);
}

void CMonitorDlg::writeState(std::string_view section, std::string_view key, std::string_view value) const {
    profile::writeText(files_.sharedState, section, key, value);
}

// `row_` must be a valid index into the status table.
int CMonitorDlg::shownCode() const { return statusTable()[row_].code; }

// Returns true for handled messages. Non-click commands and unknown ids return false and get
// default handling. Ticks of `kIdleTimer` are swallowed without any action.
bool CMonitorDlg::onMessage(ui::Dialog& dialog, const ui::Message& message) {
    switch (message.kind) {
        case ui::MessageKind::InitDialog:
            dialog_ = &dialog;
            initialise(dialog);
            return true;
        case ui::MessageKind::Timer:
            if (message.id == kPollTimer) onPollTimer();
            return true;
        case ui::MessageKind::Close: closeBox(); return true;
        case ui::MessageKind::Command:
            if (message.code != ui::BN_CLICKED) return false;
            switch (message.id) {
                case IDC_CONTINUE:
                case IDC_CONTINUE_RETRY:
                case IDC_CANCEL_JOB: answer(message.id); return true;
                case IDC_CLOSE: closeBox(); return true;
                case IDC_ORDER: openOrderPage(); return true;
                case ui::IDOK: enterKey(); return true;
                case ui::IDCANCEL: escapeKey(); return true;
                default: return false;
            }
        default: return false;
    }
}

// The first `update` runs before the timers are set, so the status shows at once. `orderDone_` is
// true when automatic ordering is switched off, in alert mode, or when the order page was already
// opened today. After that, `update` opens the page on its own at most once. The Order button is
// enabled only when a supplies address exists.
void CMonitorDlg::initialise(ui::Dialog& dialog) {
    dialog.setCaption(services_.profile->statusMonitorCaption);
    printing_ = readState(state::drvspa::kSection, state::drvspa::kPrinting, state::drvspa::kPrintingDefault) != 0;
    runDayCheck(files_.sharedState, services_.today ? services_.today() : hostLocalDate());
    services_.desktop->addTrayIcon({IDI_TRAY, IDI_TRAY, std::string(services_.profile->statusMonitorCaption)},
                                   [this](int mouseMessage) { onTray(mouseMessage); });
    orderDone_ = readState(dd::kSection, dd::kNoOrderAuto, dd::kNoOrderAutoDefault) != 0 || alertMode_ ||
                 orderPageOpenedToday(files_.sharedState);
    writeState(dm::kSection, dm::kMsgWorking, "1");
    update();
    const std::string address = state::suppliesWebAddress(*services_.profile, services_.environment, services_.settings);
    dialog.enable(IDC_ORDER, !address.empty());
    monitorTime_ = readState(dd::kSection, dd::kMonitorTime, dd::kMonitorTimeDefault);
    dialog.setTimer(kPollTimer, 3000ms);
    dialog.setTimer(kIdleTimer, 1000ms);
}

// Does nothing while another poll is running, or after the dialog has ended. In the USB build the
// printer is looked for again before polling whenever the link is down.
void CMonitorDlg::onPollTimer() {
    if (busy_ || !dialog_ || dialog_->ended()) return;
    busy_ = true;
    if (services_.profile->build == Build::Usb && !services_.link->connected() && services_.findPrinter) {
        services_.findPrinter();
    }
    fillJobInfo();
    update();
    // `update` may have ended the dialog (alert mode); then there is nothing to redraw.
    if (dialog_->ended()) {
        busy_ = false;
        return;
    }
    dialog_->redraw();
    int monitorTime = readState(dd::kSection, dd::kMonitorTime, dd::kMonitorTimeDefault);
    if (monitorTime != monitorTime_) {
        // Whatever the new value, the period stays 3 seconds.
        monitorTime_ = monitorTime;
        dialog_->setTimer(kPollTimer, 3000ms);
    }
    busy_ = false;
}

// Copies the current job's settings from the shared state into the six job fields; the collated
// mark is shown or hidden, not given text.
void CMonitorDlg::fillJobInfo() {
    JobInfoView info = readJobInfo(files_.sharedState);
    dialog_->setText(IDC_QUALITY, info.quality);
    dialog_->setInt(IDC_COPIES, info.copies);
    dialog_->show(IDC_COLLATED, info.collated);
    dialog_->setText(IDC_PAPER_SIZE, info.paperSize);
    dialog_->setText(IDC_PAPER_SOURCE, info.paperSource);
    dialog_->setText(IDC_PAPER_TYPE, info.paperType);
}

// Takes the text after the last '=' in each reply. Codes 300 and 500 give the toner and drum
// numbers, and 600 and 601 the paper source and size. All other codes are ignored. These values
// are part of `Shown`, so any change in them forces a redraw.
void CMonitorDlg::takeFigures(const ReplyList& reply) {
    for (const auto& entry : reply) {
        std::string_view value = afterLastEquals(entry.valueText());
        switch (entry.code) {
            case 300: toner_ = leadingNumber(value); break;
            case 500: drum_ = leadingNumber(value); break;
            case 600: paperSource600_ = std::string(value); break;
            case 601: paperSize601_ = std::string(value); break;
            default: break;
        }
    }
}

// The checks run in order. Port 0 reports the parallel port code. While sending, the stored code
// is used without polling. A job error code, or toner low (2006) that is switched to 2 and not
// dismissed today, is returned without polling. Otherwise the printer is polled with PortInUse at
// 1 only around the call. No reply gives 5001. Protocol figures of 0 or more override those taken
// from the replies.
std::vector<int> CMonitorDlg::usbStatusList(bool sending) {
    if (portNumber_ == 0) return {kParallelPortCode};
    if (sending) return {readState(dm::kSection, dm::kMsgCode, dm::kMsgCodeDefault)};
    handleRequestFlags(*services_.profile, files_.sharedState, protocol_);
    int code = readState(dm::kSection, dm::kMsgCode, dm::kMsgCodeDefault);
    if (isJobErrorCode(code) ||
        (code == 2006 && switches_.tonerLow == 2 && !tonerLowDismissedToday(files_.sharedState))) {
        return {code};
    }
    writeState(dm::kSection, dm::kPortInUse, "1");
    int polled = protocol_.pollStatus();
    writeState(dm::kSection, dm::kPortInUse, "0");
    if (polled == 0 || protocol_.replies().count == 0) return {kNoPrinterCode};
    std::vector<int> codes;
    for (const auto& entry : protocol_.replies()) codes.push_back(entry.code);
    takeFigures(protocol_.replies());
    if (protocol_.tonerFigure() >= 0) toner_ = protocol_.tonerFigure();
    if (protocol_.drumFigure() >= 0) drum_ = protocol_.drumFigure();
    return codes;
}

// A Connect value of 0 in the monitor's section gives 5001. When nothing is sending, code 4
// cancels the printing job, and a stored 0 is rewritten as 1 while 0 is still returned this time.
std::vector<int> CMonitorDlg::networkStatusList(bool sending) {
    const std::string_view section = services_.profile->monitorSection;
    if (profile::readWinIniInt(section, state::winini::kConnect, 0) == 0) return {kNoPrinterCode};
    int code = readState(dm::kSection, dm::kMsgCode, sending ? kPrintingCode : 1);
    if (!sending) {
        if (code == 4) protocol_.cancelPrintingJob();
        if (code == 0) writeState(dm::kSection, dm::kMsgCode, "1");
    }
    return {code};
}

// The switches are read before the code list because `usbStatusList` uses `switches_.tonerLow`.
// `printing_` is read after the list. Without a row from the selection, `row_` keeps its old
// value. `popUpIfDue` runs before the alert check, so an alert ends even without a redraw.
void CMonitorDlg::update() {
    const bool usb = services_.profile->build == Build::Usb;
    sending_ = readState(dm::kSection, dm::kMsgSending, dm::kMsgSendingDefault) != 0;
    switches_.commErr = readState(dd::kSection, dd::kCommErr, dd::kCommErrDefault);
    switches_.confErr = readState(dd::kSection, dd::kConfErr, dd::kConfErrDefault);
    switches_.tonerLow = readState(dd::kSection, dd::kTonerLow, dd::kTonerLowDefault);
    switches_.otherLow = readState(dd::kSection, dd::kOtherLow, dd::kOtherLowDefault);
    switches_.warnErr = readState(dd::kSection, dd::kWarnErr, dd::kWarnErrDefault);
    switches_.orderOnline = readState(dd::kSection, dd::kOrderOnline, dd::kOrderOnlineDefault);
    switches_.otherErrors = readState(dd::kSection, dd::kOtherErrors, dd::kOtherErrorsDefault);

    std::vector<int> codes = usb ? usbStatusList(sending_) : networkStatusList(sending_);

    printing_ = readState(state::drvspa::kSection, state::drvspa::kPrinting, state::drvspa::kPrintingDefault) != 0;
    SelectionInput input;
    input.build = services_.profile->build;
    input.codes = std::move(codes);
    input.printing = printing_;
    input.switches = switches_;
    input.tonerLowDismissedToday = tonerLowDismissedToday(files_.sharedState);
    Selection selection = selectStatus(input);
    if (selection.goNextPage) protocol_.jobCommand(JobCommand::GoNextPage);
    statusList_ = selection.codes;
    const std::size_t oldRow = row_;
    if (selection.row) row_ = *selection.row;
    popUpIfDue();

    // An alert window has done its work once the printer is ready or printing again.
    if (alertMode_ && isReadyOrPrintingMessage(statusTable()[row_])) {
        dialog_->killTimer(kPollTimer);
        dialog_->killTimer(kIdleTimer);
        dialog_->end(ui::IDOK);
        return;
    }
    if (!usb && printing_ && profile::readWinIniInt(services_.profile->monitorSection, state::winini::kConnect, 0) == 0) {
        services_.desktop->showWindow(*dialog_, true);
    }
    // Nothing past this point runs when the status is unchanged and no redraw is due.
    if (unchangedStops(oldRow, sending_)) return;

    // The row is recorded before the clamp below, so the next comparison sees the unclamped row.
    lastShown_ = Shown{row_, toner_, drum_, paperSource600_, paperSize601_};
    if (row_ >= 120) row_ = statusRowIndex(3000);
    const int code = shownCode();
    // Opens the order page automatically, once only, for codes 2006 and 2007, and marks that in
    // the shared state.
    if (!orderDone_ && (code == 2006 || code == 2007)) {
        orderDone_ = true;
        writeState(state::drvset::kSection, state::drvset::kPopupOrder, "1");
        openOrderPage();
    }
    showMessage();
    dialog_->setInt(IDC_TONER, toner_);
    dialog_->setInt(IDC_DRUM, drum_);
    showButtons(selection.error);
}

// Returns true when `update` should stop without redrawing. In the network build, any change
// redraws. An unchanged status always stops there, and the window is hidden when it stayed ready
// while connected, or stayed in test mode while disconnected and not sending. In the USB build, a
// change resets `repeat_` and redraws.
bool CMonitorDlg::unchangedStops(std::size_t oldRow, bool sending) {
    Shown now{row_, toner_, drum_, paperSource600_, paperSize601_};
    const bool unchanged = lastShown_ && *lastShown_ == now;
    if (services_.profile->build == Build::Network) {
        if (!unchanged) return false;
        const bool connected = profile::readWinIniInt(services_.profile->monitorSection, state::winini::kConnect, 0) != 0;
        if ((connected && oldRow == kReadyRow && row_ == kReadyRow) ||
            (!connected && oldRow == kTestModeRow && row_ == kTestModeRow && !sending)) {
            services_.desktop->showWindow(*dialog_, false);
        }
        return true;
    }
    if (!unchanged) {
        repeat_ = 0;
        return false;
    }
    if (oldRow == kReadyRow && row_ == kReadyRow) {
        // Every idle poll lands here; the file is rewritten only when the line differs.
        if (messages_.text(state::fw_msg::kSection, state::fw_msg::kReadyLine, "", kTextCapacity) !=
            state::fw_msg::kReadyLineText) {
            profile::writeText(files_.messageResource, state::fw_msg::kSection, state::fw_msg::kReadyLine,
                               state::fw_msg::kReadyLineText);
        }
        services_.desktop->showWindow(*dialog_, false);
    } else if (oldRow == kTestModeRow && row_ == kTestModeRow && !sending) {
        services_.desktop->showWindow(*dialog_, false);
    }
    if (!printing_) {
        repeat_ = 0;
        return true;
    }
    // With `repeat_` at 0 or 1, every unchanged poll while printing redraws. From 2, the polls
    // with old values 2 to 10 stop (nine polls), and the one with old value 11 resets it and
    // redraws.
    if (repeat_ > 1) {
        int old = repeat_++;
        if (old <= kRepeatLimit) return true;
        repeat_ = 0;
    }
    return false;
}

// A popup is allowed once for each new code: it comes back only after the shown code changes. Rows
// with a status class and fingerprint results pop up. An answer is then due, so closing the box
// writes 0 again.
void CMonitorDlg::popUpIfDue() {
    if (alertMode_) return;
    const StatusRow& row = statusTable()[row_];
    if (!lastPoppedCode_ || *lastPoppedCode_ != row.code) {
        lastPoppedCode_ = row.code;
        popupAllowed_ = true;
    }
    const bool notice = row.statusClass != StatusClass::None || isFingerprintResult(row);
    if (notice && popupAllowed_) {
        showAtBottomRight();
        services_.desktop->setTopmost(*dialog_, true);
        popupAllowed_ = false;
        // A new prompt: its answer is still to come.
        answered_ = false;
    }
}

// The general error title gets its caption line with the code added. Lines are joined with
// newlines, and the second and third consumables lines get four spaces of indent. The text is cut
// to `kTextCapacity - 1` characters. The picture follows the row's status class.
void CMonitorDlg::showMessage() {
    const StatusRow& row = statusTable()[row_];
    const std::string_view key = row.messageKey;
    std::string title = messages_.text(state::fw_msg::kSection, key, "", kTitleCapacity);
    if (key == "V_GENERAL_ERROR") {
        std::string format = messages_.text(state::fw_msg::kSection, state::fw_msg::captionKey(key), "", kTitleCapacity);
        // The caption line holds one "%04d" for the code; it is filled in by hand, so a
        // message file can never make the monitor read arguments it was not given.
        std::size_t at = format.find("%04d");
        if (at != std::string::npos) format.replace(at, 4, fourDigits(row.code));
        title += "\n" + format;
    }
    std::string text;
    std::vector<std::string> lines = messages_.statusLines(key, kTextCapacity);
    const bool consumables = key == "V_CONSUM_WARNING" || key == "V_CONSUM_N_END";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (consumables && (i == 1 || i == 2)) text += "    ";
        text += lines[i] + "\n";
    }
    if (text.size() > kTextCapacity - 1) text.resize(kTextCapacity - 1);
    dialog_->setText(IDC_STATUS_TITLE, title);
    dialog_->setText(IDC_STATUS_TEXT, text);
    int picture = row.statusClass == StatusClass::Error ? IDB_ERROR
                  : row.statusClass == StatusClass::Warning ? IDB_WARNING
                                                            : IDB_OTHER;
    dialog_->setImage(IDC_PICTURE, picture);
}

// While printing, the four buttons follow the row's button bits, and the window stays topmost only
// for an error. Otherwise only Close may appear.
void CMonitorDlg::showButtons(bool error) {
    const StatusRow& row = statusTable()[row_];
    if (printing_) {
        dialog_->show(IDC_CONTINUE, (row.buttons & kButtonContinue1424) != 0);
        dialog_->show(IDC_CONTINUE_RETRY, (row.buttons & kButtonContinue1425) != 0);
        dialog_->show(IDC_CANCEL_JOB, (row.buttons & kButtonCancel1426) != 0);
        dialog_->show(IDC_CLOSE, (row.buttons & kButtonClose1427) != 0);
        services_.desktop->setTopmost(*dialog_, error);
    } else {
        dialog_->show(IDC_CONTINUE, false);
        dialog_->show(IDC_CONTINUE_RETRY, false);
        dialog_->show(IDC_CANCEL_JOB, false);
        dialog_->show(IDC_CLOSE, (row.buttons & kButtonClose1427) != 0);
    }
}

// Results by button. Continue: a mismatch adds the page (1), 3076 continues printing (1), and a
// retry code retries the page (0). Retry: 6338 or 6368 gives 2 with no command, and a retry code
// retries the page. Cancel: a mismatch deletes the page (8), a job still sending gives 4 with no
// command, and anything else cancels the job (68).
void CMonitorDlg::answer(int buttonId) {
    const int code = shownCode();
    int result = 0;
    if (buttonId == IDC_CONTINUE) {
        if (isMismatchCode(code)) {
            protocol_.jobCommand(JobCommand::MismatchPageAdd);
            result = 1;
        } else if (code == 3076) {
            protocol_.jobCommand(JobCommand::ContinuePrint);
            result = 1;
        } else if (isRetryCode(code)) {
            protocol_.jobCommand(JobCommand::RetryCurrentPage);
        }
    } else if (buttonId == IDC_CONTINUE_RETRY) {
        if (code == 6338 || code == 6368) {
            result = 2;
        } else if (isRetryCode(code)) {
            protocol_.jobCommand(JobCommand::RetryCurrentPage);
        }
    } else {
        dismissTonerLowIfShown();
        if (isMismatchCode(code)) {
            protocol_.jobCommand(JobCommand::MismatchPageDelete);
            result = 8;
        } else if (readState(dm::kSection, dm::kMsgSending, 0) != 0) {
            result = 4;
        } else {
            protocol_.jobCommand(JobCommand::CancelJob);
            result = 68;
        }
    }
    finishAnswer(result);
}

// `answered_` keeps `closeBox` from overwriting the result with 0. Outside alert mode the code is
// set to 1001 and polled at once, so the window shows the new state straight away.
void CMonitorDlg::finishAnswer(int result) {
    writeState(dm::kSection, dm::kMsgResult, std::to_string(result));
    writeState(dm::kSection, dm::kMsgRun, "0");
    answered_ = true;
    if (alertMode_) {
        dialog_->end(ui::IDOK);
        return;
    }
    writeState(dm::kSection, dm::kMsgCode, "1001");
    onPollTimer();
}

// Only a toner-low notice switched to 2 and now shown is dismissed.
void CMonitorDlg::dismissTonerLowIfShown() {
    if (switches_.tonerLow == 2 && shownCode() == 2006) dismissTonerLow(files_.sharedState);
}

// Hides the window instead of ending the dialog. In the USB build, `repeat_` counts each close,
// from 10 back to 0; `unchangedStops` reads it.
void CMonitorDlg::closeBox() {
    if (!answered_) writeState(dm::kSection, dm::kMsgResult, "0");
    writeState(dm::kSection, dm::kMsgWorking, "0");
    writeState(dm::kSection, dm::kMsgRun, "0");
    dismissTonerLowIfShown();
    services_.desktop->showWindow(*dialog_, false);
    if (services_.profile->build == Build::Usb) repeat_ = repeat_ > kRepeatLimit ? 0 : repeat_ + 1;
}

// `closeBox` clears Working and Run before the dialog ends.
void CMonitorDlg::enterKey() {
    closeBox();
    dialog_->end(ui::IDOK);
}

// Unlike `closeBox`, always writes a result (8 after deleting a mismatched page, otherwise 0) and
// leaves toner low as it is.
void CMonitorDlg::escapeKey() {
    if (isMismatchCode(shownCode())) {
        protocol_.jobCommand(JobCommand::MismatchPageDelete);
        writeState(dm::kSection, dm::kMsgResult, "8");
    } else {
        writeState(dm::kSection, dm::kMsgResult, "0");
    }
    writeState(dm::kSection, dm::kMsgRun, "0");
    writeState(dm::kSection, dm::kMsgWorking, "0");
    dialog_->end(ui::IDCANCEL);
}

// Places the window against the screen's right edge, 30 pixels above the taskbar. For a 1920×1080
// screen, a 400×300 client area and a 40-pixel taskbar, it lands at (1520, 710).
void CMonitorDlg::showAtBottomRight() {
    ui::ScreenMetrics screen = services_.desktop->screen();
    ui::PixelRect client = ui::clientPixels(dialog_->layout());
    services_.desktop->moveWindow(*dialog_, screen.width - client.width,
                                  screen.height - client.height - screen.taskbarBelowWorkArea - 30);
    services_.desktop->showWindow(*dialog_, true);
}

// A double-click shows the window, and a right-button release opens the tray menu. Exit removes
// the icon, stops both timers and quits. Other mouse messages are ignored.
void CMonitorDlg::onTray(int mouseMessage) {
    if (mouseMessage == ui::WM_LBUTTONDBLCLK) {
        showAtBottomRight();
        return;
    }
    if (mouseMessage != ui::WM_RBUTTONUP) return;
    const ui::MenuTemplate* menu = services_.desktop->host().resources().menu(IDR_TRAY_MENU);
    if (!menu) return;
    switch (services_.desktop->trackPopupMenu(*menu)) {
        case ID_TRAY_OPEN: showAtBottomRight(); break;
        case ID_TRAY_EXIT:
            services_.desktop->removeTrayIcon(IDI_TRAY);
            dialog_->killTimer(kPollTimer);
            dialog_->killTimer(kIdleTimer);
            services_.desktop->quit(0);
            break;
        default: break;
    }
}

// The address is worked out anew on each call; the page opens only when a starter service is
// present.
void CMonitorDlg::openOrderPage() {
    const std::string address = state::suppliesWebAddress(*services_.profile, services_.environment, services_.settings);
    if (services_.starter) openSuppliesPage(address, *services_.starter);
}

}  // namespace kvx::monitor
