// `CMonitorDlg`: the procedure of the monitor window (dialog 140). Its timer polls the
// printer and picks the status to show; its buttons send the operator's answers; its tray
// icon opens it and ends the program.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/message_resource.h"
#include "monitor/app/status_selection.h"
#include "monitor/status_monitor.h"
#include "platform/ui/dialog.h"

namespace kvx::monitor {

inline constexpr int kPollTimer = 101;
inline constexpr int kIdleTimer = 102;

struct MonitorFiles {
    std::string sharedState;
    std::string messageResource;
};

class CMonitorDlg final : public platform::ui::DialogProcedure {
public:
    CMonitorDlg(MonitorServices& services, CPPL_W3& protocol, MonitorFiles files, bool alertMode, int portNumber);

    // Opens the window on the desktop: hidden in the normal mode, shown at the bottom
    // right in the alert mode. False when the dialog cannot be made.
    bool open();
    platform::ui::Dialog* dialog() const { return dialog_; }

    bool onMessage(platform::ui::Dialog& dialog, const platform::ui::Message& message) override;

    // The timer's work: job information, the update, redraw, the timer period.
    void onPollTimer();

    // The code of the row shown.
    int shownCode() const;
    const std::vector<int>& statusList() const { return statusList_; }
    int tonerFigure() const { return toner_; }
    int drumFigure() const { return drum_; }
    bool orderPromptDone() const { return orderDone_; }

private:
    void initialise(platform::ui::Dialog& dialog);
    void update();
    std::vector<int> usbStatusList(bool sending);
    std::vector<int> networkStatusList(bool sending);
    bool unchangedStops(std::size_t oldRow, bool sending);
    void popUpIfDue();
    void showMessage();
    void showButtons(bool error);
    void fillJobInfo();
    void takeFigures(const ReplyList& reply);

    void answer(int buttonId);
    void finishAnswer(int result);
    void closeBox();
    void enterKey();
    void escapeKey();
    void dismissTonerLowIfShown();
    void showAtBottomRight();
    void onTray(int mouseMessage);
    void openOrderPage();

    int readState(std::string_view section, std::string_view key, int fallback) const;
    void writeState(std::string_view section, std::string_view key, std::string_view value) const;

    MonitorServices& services_;
    CPPL_W3& protocol_;
    MonitorFiles files_;
    state::MessageResource messages_;
    bool alertMode_;
    int portNumber_;
    platform::ui::Dialog* dialog_ = nullptr;

    std::size_t row_ = 1;  // ready until the first update says otherwise
    std::vector<int> statusList_;
    std::optional<int> lastPoppedCode_;
    bool popupAllowed_ = false;
    bool printing_ = false;
    bool sending_ = false;
    int toner_ = 100;
    int drum_ = 100;
    std::string paperSource600_;
    std::string paperSize601_;
    NoticeSwitches switches_;
    bool orderDone_ = false;
    int repeat_ = 0;
    bool answered_ = false;
    bool busy_ = false;
    int monitorTime_ = 3;
    struct Shown {
        std::size_t row;
        int toner;
        int drum;
        std::string source;
        std::string size;
        bool operator==(const Shown&) const = default;
    };
    std::optional<Shown> lastShown_;
};

}  // namespace kvx::monitor
