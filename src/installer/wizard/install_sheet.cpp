/*
 * Builds the installer's five wizard pages, each a procedure derived from PageBase, which sends
 * InitDialog to paintPage and created, Next-page activation to showSteps and activated, and
 * everything else to the page's handle. The pages share one WizardState through their InstallSheet
 * owner and reach the machine only through the backend. The welcome page reads what is installed
 * and may fix the operation and jump to the selection page. The selection page checks the choice
 * before the progress page runs the install or removal once, on a timer tick, and hands its result
 * lines to runDone.
 */
#include "installer/wizard/install_sheet.h"

#include "installer/wizard/wizard_ids.h"
#include "installer/wizard/wizard_runs.h"
#include "installer/wizard/wizard_strings.h"

namespace kvx::installer::wizard {

namespace ui = platform::ui;
using platform::gdi::rgb;

namespace {

// Text colours of the step labels: white for the page's own step, grey for the others.
constexpr platform::gdi::COLORREF kOwnStep = rgb(0xFF, 0xFF, 0xFF);
constexpr platform::gdi::COLORREF kOtherStep = rgb(0xC3, 0xC3, 0xC3);
// The one timer id that hold sets and that handle waits for and kills; both must use the same
// value.
constexpr int kRunTimer = 1;

// Assumes IDC_STEP1 to IDC_STEP4 are consecutive ids, as showSteps also does when it computes
// IDC_STEP1 + step - 1.
bool isStepLabel(int id) { return id >= IDC_STEP1 && id <= IDC_STEP4; }

// The page's colours: white page, black texts on white; set once the controls exist.
void paintPage(ui::Dialog& page) {
    page.setBackground(platform::gdi::kWhite);
    for (const auto& control : page.controls()) {
        const int id = control.layout.id;
        // Step labels are skipped because showSteps gives them their own colours at each
        // activation.
        if (id == ui::kStaticId || isStepLabel(id)) continue;
        // Only static texts, check boxes and radio buttons get black on white; every other control
        // kind keeps its defaults.
        if (control.layout.kind == ui::ControlKind::StaticText || control.layout.kind == ui::ControlKind::CheckBox ||
            control.layout.kind == ui::ControlKind::RadioButton) {
            page.setTextColor(id, platform::gdi::kBlack);
            page.setTextBackground(id, platform::gdi::kWhite, true);
        }
    }
}

// The step list, set again at every activation: the page's own step white, the others
// grey, each label hidden and shown again so that it paints over the picture.
void showSteps(ui::Dialog& page, int ownStep) {
    const ui::ControlFont bold{16, true, ""};
    for (int step = 1; step <= 4; ++step) {
        const int id = IDC_STEP1 + step - 1;
        // kStepTexts is indexed from 0, so step 1 takes entry 0 and the table needs at least four
        // entries.
        page.setText(id, kStepTexts[static_cast<std::size_t>(step - 1)]);
        page.setControlFont(id, bold);
        page.setTextColor(id, step == ownStep ? kOwnStep : kOtherStep);
        page.setTextBackground(id, std::nullopt, true);
        page.show(id, false);
        page.show(id, true);
    }
}

// A property-sheet notification with the given code, such as PSN_WIZNEXT.
bool isNotify(const ui::Message& message, int code) {
    return message.kind == ui::MessageKind::PageNotify && message.code == code;
}

bool isClick(const ui::Message& message, int id) {
    // A click only when the notification code is BN_CLICKED; other codes from the same control
    // fall through to false.
    return message.kind == ui::MessageKind::Command && message.id == id && message.code == ui::BN_CLICKED;
}

// Shared message routing of the five pages; the true or false result of onMessage tells the sheet
// whether the page handled the message.
class PageBase : public ui::DialogProcedure {
public:
    PageBase(InstallSheet& owner, int ownStep) : owner_(owner), ownStep_(ownStep) {}

    bool onMessage(ui::Dialog& page, const ui::Message& message) override {
        // InitDialog and activation are always consumed here, so a page's handle never receives
        // them.
        if (message.kind == ui::MessageKind::InitDialog) {
            paintPage(page);
            created(page);
            return true;
        }
        if (isNotify(message, ui::PSN_SETACTIVE)) {
            showSteps(page, ownStep_);
            activated(page);
            return true;
        }
        return handle(page, message);
    }

protected:
    virtual void created(ui::Dialog&) {}
    virtual void activated(ui::Dialog& page) = 0;
    virtual bool handle(ui::Dialog& page, const ui::Message& message) = 0;

    WizardState& state() { return owner_.state(); }
    WizardBackend& backend() { return owner_.backend(); }
    ui::PropertySheet& sheet() { return owner_.sheet(); }

    InstallSheet& owner_;

private:
    // Which of the four step labels shows as the page's own; it is passed to showSteps at each
    // activation.
    int ownStep_;
};

// Page 1: what is installed decides where the wizard goes.
class WelcomePage final : public PageBase {
public:
    explicit WelcomePage(InstallSheet& owner) : PageBase(owner, 1) {}

private:
    // The first page offers only Next.
    void activated(ui::Dialog&) override { sheet().setWizardButtons(ui::PSWIZB_NEXT); }

    bool handle(ui::Dialog& page, const ui::Message& message) override {
        if (!isNotify(message, ui::PSN_WIZNEXT)) return false;
        // The spooler is prepared before the installed builds are queried.
        backend().prepare();
        state().localInstalled = backend().localPrinterInstalled();
        state().networkInstalled = backend().networkPrinterInstalled();
        // The warning appears on every Next, before the route is chosen.
        page.messageBox(kAntivirusText, kAntivirusCaption, ui::MessageBoxIcon::Warning);
        const bool both = state().localInstalled && state().networkInstalled;
        const bool neither = !state().localInstalled && !state().networkInstalled;
        // Example: local build installed and network build not: both and neither are false, the
        // operation stays as it was, no notify result is set and the wizard moves on to page 2.
        // With both installed, the operation becomes kRemove and page 2 is skipped by jumping to
        // IDD_SELECT.
        state().fixedOnFirstPage = both || neither;
        if (both) {
            state().operation = kRemove;
            page.setNotifyResult(IDD_SELECT);
        } else if (neither) {
            state().operation = kAdd;
            page.setNotifyResult(IDD_SELECT);
        }
        // Returning true without a notify result lets the sheet's default Next go to the following
        // page.
        return true;
    }
};

// Page 2: add or remove, when one build is installed and the other is not.
class OperationPage final : public PageBase {
public:
    explicit OperationPage(InstallSheet& owner) : PageBase(owner, 2) {}

private:
    void activated(ui::Dialog& page) override {
        if (state().operation != kNoOperation) {
            // Back here from page 3: the choice stands and may be carried on.
            sheet().setWizardButtons(ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
            return;
        }
        // On a first visit only Back is offered; handle adds Next once add or remove is clicked.
        sheet().setWizardButtons(ui::PSWIZB_BACK);
        page.setText(IDC_ADD, kAddText);
        page.setText(IDC_REMOVE, kRemoveText);
        page.setText(IDC_DESCRIPTION_GROUP, kDescriptionGroup);
    }

    bool handle(ui::Dialog& page, const ui::Message& message) override {
        if (isClick(message, IDC_ADD) || isClick(message, IDC_REMOVE)) {
            // Which of the two buttons was clicked decides the operation and the description
            // shown.
            const bool add = message.id == IDC_ADD;
            state().operation = add ? kAdd : kRemove;
            page.setText(IDC_DESCRIPTION, add ? kAddDescription : kRemoveDescription);
            sheet().setWizardButtons(ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
            return true;
        }
        return false;
    }
};

// Page 3: the builds to install or remove, and the device check of a USB install.
class SelectPage final : public PageBase {
public:
    explicit SelectPage(InstallSheet& owner) : PageBase(owner, 2) {}

private:
    // Box i means the same build everywhere: in WizardState::selection (the Selection enum), in
    // the installed array below, in kBoxDescriptions and in both box-text tables.
    static constexpr std::array<int, 4> kBoxes{IDC_LOCAL_PRINT, IDC_NETWORK_PRINT, IDC_LOCAL_SCAN, IDC_NETWORK_SCAN};

    void activated(ui::Dialog& page) override {
        sheet().setWizardButtons(ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
        // Every box is enabled again first, so a box disabled on an earlier visit with the other
        // operation can become usable.
        for (int box : kBoxes) page.enable(box, true);
        // Clears the device-check text that a previous Next may have left.
        page.setText(IDC_DESCRIPTION_LINE, "");
        const bool remove = state().operation == kRemove;
        const auto& texts = remove ? kRemoveBoxTexts : kAddBoxTexts;
        for (std::size_t i = 0; i < kBoxes.size(); ++i) page.setText(kBoxes[i], texts[i]);
        page.setText(IDC_OPERATION_GROUP, kOperationGroup);
        page.setText(IDC_DRIVER_GROUP, kDriverGroup);
        std::array<bool, 4> installed{state().localInstalled, state().networkInstalled, state().localScanner,
                                      state().networkScanner};
        // Add allows only builds not installed; remove allows only installed ones. Example: remove
        // with the local printer installed and the network printer not: the network print box is
        // disabled, unchecked and dropped from the selection.
        for (std::size_t i = 0; i < kBoxes.size(); ++i) {
            bool usable = true;
            if (state().operation == kAdd) usable = !installed[i];
            if (remove) usable = installed[i];
            if (usable) continue;
            page.enable(kBoxes[i], false);
            // A box that cannot be chosen does not stay chosen from an earlier visit.
            page.check(kBoxes[i], ui::BST_UNCHECKED);
            state().selection[i] = false;
        }
        describe(page);
    }

    // Joins the descriptions of the chosen boxes in box order; nothing chosen gives an empty
    // description.
    void describe(ui::Dialog& page) {
        std::string text;
        for (std::size_t i = 0; i < kBoxes.size(); ++i) {
            if (state().selection[i]) text += kBoxDescriptions[i];
        }
        page.setText(IDC_DESCRIPTION, text);
    }

    bool handle(ui::Dialog& page, const ui::Message& message) override {
        for (std::size_t i = 0; i < kBoxes.size(); ++i) {
            if (isClick(message, kBoxes[i])) {
                // The choice lives in WizardState; the box's check mark is set from it after every
                // toggle.
                state().selection[i] = !state().selection[i];
                page.check(kBoxes[i], state().selection[i] ? ui::BST_CHECKED : ui::BST_UNCHECKED);
                describe(page);
                return true;
            }
        }
        if (isNotify(message, ui::PSN_WIZBACK)) {
            // Back goes to the welcome page when page 2 was skipped, else to the add-or-remove
            // page.
            page.setNotifyResult(state().fixedOnFirstPage ? IDD_WELCOME : IDD_OPERATION);
            return true;
        }
        if (isNotify(message, ui::PSN_WIZNEXT)) {
            // No buttons and no Cancel while the check runs, so no second Next or Back can arrive
            // meanwhile.
            sheet().setWizardButtons(0);
            sheet().enableCancel(false);
            if (!next(page)) {
                // Kept on this page: the person can still change the choice and go on.
                sheet().setWizardButtons(ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
                page.setNotifyResult(-1);
            }
            return true;
        }
        return false;
    }

    bool next(ui::Dialog& page) {
        // At least one printer build must be chosen; scanner boxes alone are refused with a
        // warning.
        if (!state().selection[kLocalPrint] && !state().selection[kNetworkPrint]) {
            page.messageBox(kNothingSelectedText, kNothingSelectedCaption, ui::MessageBoxIcon::Warning);
            return false;
        }
        // Only adding the local (USB) printer needs the device check; removals and network-only
        // adds go straight on.
        if (state().operation == kAdd && state().selection[kLocalPrint]) return deviceCheck(page);
        return true;
    }

    // The USB printer (or its scanner interface) must be there before a USB install.
    bool deviceCheck(ui::Dialog& page) {
        // The check's progress text is shown in the page's description line through this callback.
        const bool found =
            checkUsbDevice(backend(), [&page](const std::string& text) { page.setText(IDC_DESCRIPTION_LINE, text); });
        if (!found) page.messageBox(kNoDeviceText, kNoDeviceCaption, ui::MessageBoxIcon::Warning);
        return found;
    }
};

// Page 4: the run, once, at the first tick of its timer.
class ProgressPage final : public PageBase, public RunView {
public:
    // Also the RunView the backend writes the run's progress to.
    explicit ProgressPage(InstallSheet& owner) : PageBase(owner, 3) {}

    void setTopLine(const std::string& text) override { line(IDC_TOP_LINE, text); }
    void setStatusLine(const std::string& text) override { line(IDC_STATUS_LINE, text); }
    void setFromLine(const std::string& text) override { line(IDC_FROM_LINE, text); }
    void setToLine(const std::string& text) override { line(IDC_TO_LINE, text); }
    // page_ is null until InitDialog; calls before the page exists are dropped.
    void setProgress(int position) override {
        if (page_) page_->setPosition(IDC_PROGRESS, position);
    }
    void showProgress(bool visible) override {
        if (page_) page_->show(IDC_PROGRESS, visible);
    }

private:
    void line(int id, const std::string& text) {
        if (page_) page_->setText(id, text);
    }

    void created(ui::Dialog& page) override {
        page_ = &page;
        // The range 0 to 100 matches the positions RunView::setProgress takes.
        page.setRange(IDC_PROGRESS, 0, 100);
        hold(page);
    }

    void activated(ui::Dialog& page) override { hold(page); }

    // Both creation and activation call this; the timer is set only while no run has taken place,
    // so coming back after a run does not start another.
    void hold(ui::Dialog& page) {
        sheet().setWizardButtons(0);
        sheet().enableCancel(false);
        if (!state().ran) page.setTimer(kRunTimer, std::chrono::milliseconds(100));
    }

    bool handle(ui::Dialog& page, const ui::Message& message) override {
        if (message.kind != ui::MessageKind::Timer || message.id != kRunTimer) return false;
        // The timer is killed at once; the ran flag then makes sure only the first tick runs, even
        // if hold set the timer twice.
        page.killTimer(kRunTimer);
        if (state().ran) return true;
        state().ran = true;
        // Attached before the run so the installation objects' status, from, to and progress lines
        // reach this page.
        backend().attach(*this);
        const bool finished = state().operation == kRemove ? runRemoval(state(), backend(), *this)
                                                           : runInstall(state(), backend(), *this, page);
        // When the run does not finish, the buttons stay off and no runDone listener is told.
        if (!finished) return true;
        sheet().setWizardButtons(ui::PSWIZB_NEXT);
        // The lines are read back from the controls, so listeners get exactly what the run left on
        // the page.
        owner_.runDone(RunLines{page.text(IDC_TOP_LINE), page.text(IDC_STATUS_LINE), page.text(IDC_FROM_LINE),
                                page.text(IDC_TO_LINE)});
        return true;
    }

    ui::Dialog* page_ = nullptr;
};

// Page 5: the manual, and the restart the box asks for.
class FinishPage final : public PageBase {
public:
    explicit FinishPage(InstallSheet& owner) : PageBase(owner, 4) {}

private:
    // Checked once at creation, so a person's uncheck survives later activations.
    void created(ui::Dialog& page) override { page.check(IDC_RESTART, ui::BST_CHECKED); }

    void activated(ui::Dialog&) override {
        sheet().setWizardButtons(ui::PSWIZB_FINISH);
        // From here the wizard can only finish; Cancel is hidden.
        sheet().showCancel(false);
        sheet().setFinishText(kFinishText);
    }

    bool handle(ui::Dialog& page, const ui::Message& message) override {
        if (isClick(message, IDC_MANUAL)) {
            backend().openManual();
            return true;
        }
        if (isNotify(message, ui::PSN_WIZFINISH)) {
            // The restart is tried only when the box is checked; a successful restart lets the
            // finish go through.
            if (page.checked(IDC_RESTART) == ui::BST_CHECKED && !backend().restartMachine()) {
                page.setNotifyResult(1);  // the restart was refused: the wizard stays
            }
            return true;
        }
        return false;
    }
};

}  // namespace

// All five page procedures in one heap block owned by InstallSheet; the sheet receives references
// to them in the constructor.
struct InstallSheet::Pages {
    explicit Pages(InstallSheet& owner)
        : welcome(owner), operation(owner), select(owner), progress(owner), finish(owner) {}
    WelcomePage welcome;
    OperationPage operation;
    SelectPage select;
    ProgressPage progress;
    FinishPage finish;
};

// Members are built in declaration order, so the sheet exists before the pages are added; the
// order of the addDialogPage calls is the page order, and the IDD ids are what setNotifyResult
// jumps to.
InstallSheet::InstallSheet(ui::Host& host, WizardBackend& backend)
    : backend_(backend), sheet_(host, kSheetCaption), pages_(std::make_unique<Pages>(*this)) {
    sheet_.setWizardMode(true);
    sheet_.showHelp(false);
    sheet_.addDialogPage(IDD_WELCOME, kPageCaption, pages_->welcome, 0);
    sheet_.addDialogPage(IDD_OPERATION, kPageCaption, pages_->operation, 0);
    sheet_.addDialogPage(IDD_SELECT, kPageCaption, pages_->select, 0);
    sheet_.addDialogPage(IDD_PROGRESS, kPageCaption, pages_->progress, 0);
    sheet_.addDialogPage(IDD_FINISH, kPageCaption, pages_->finish, 0);
}

// Defined here, where Pages is complete, as std::unique_ptr needs to destroy it.
InstallSheet::~InstallSheet() = default;

}  // namespace kvx::installer::wizard
