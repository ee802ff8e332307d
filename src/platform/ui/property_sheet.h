// Property sheets: pages in tabs with OK, Cancel and Apply, as the common property-sheet UI
// shows a printer's document and device settings.
//
// A page is either a dialog made from a numbered template (its procedure also hears
// PageNotify) or a tree of options (TreePage: the common UI's item tree, whose model lives
// with whoever built the items). Dialog pages are created the first time they are shown,
// as the platform does, so a page that was never opened hears no notification.
//
// The sheet tells its pages, in the platform's order: switching tabs sends PSN_KILLACTIVE to
// the page left and PSN_SETACTIVE to the page shown; Apply and OK send PSN_KILLACTIVE to the
// current page, then PSN_APPLY to every created page; Cancel sends PSN_RESET to every
// created page. The headless host drives a sheet through these calls; the Qt renderer shows
// it as a tab widget and feeds a person's clicks back through the same calls.
//
// In wizard mode the pages follow one another without tabs, under Back, Next (or Finish),
// Cancel and Help. The page in front sets which of Back, Next and Finish are offered
// (setWizardButtons, the set-wizard-buttons message); Back and Next send PSN_WIZBACK or
// PSN_WIZNEXT to it, whose answer (Dialog::setNotifyResult) keeps the wizard where it is
// (-1), names the page to go to (its template number) or lets it go to the neighbour (0);
// then the page left hears PSN_KILLACTIVE and the page reached PSN_SETACTIVE, and a page
// that answers its activation with -1 is passed over in the same direction. Finish sends
// PSN_WIZFINISH, and a nonzero answer keeps the wizard open.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace kvx::platform::ui {

// One row of an option tree as a person sees it.
struct TreeRow {
    enum class Kind { Choices, Number, Header };
    int item = 0;  // the model's index of the item
    int level = 0;
    std::string name;
    std::string value;  // the current value as shown
    Kind kind = Kind::Header;
    std::vector<std::string> choices;  // Choices
    int selection = -1;                // Choices: index; Number: the number
    int minimum = 0;                   // Number
    int maximum = 0;
    std::optional<std::string> extendedCheck;  // the item's own check box ("collate"), if any
    bool extendedChecked = false;
    bool enabled = true;
};

class TreePage {
public:
    virtual ~TreePage() = default;
    virtual std::string title() const = 0;
    virtual std::vector<TreeRow> rows() const = 0;
    // What a person does to item `item`; false when the item cannot take it.
    virtual bool choose(int item, int selection) = 0;
    virtual bool setNumber(int item, int value) = 0;
    virtual bool checkExtended(int item, bool checked) = 0;
    // PSN_SETACTIVE, PSN_KILLACTIVE, PSN_APPLY, PSN_RESET.
    virtual void notify(int code) = 0;

    // The sheet hears of every change a person makes (it enables Apply).
    void setSheetLink(std::function<void()> onChanged) { sheetLink_ = std::move(onChanged); }

protected:
    void sheetChanged() {
        if (sheetLink_) sheetLink_();
    }

private:
    std::function<void()> sheetLink_;
};

// The buttons a wizard page offers, numbered as the platform numbers them.
enum WizardButton : unsigned {
    PSWIZB_BACK = 1,
    PSWIZB_NEXT = 2,
    PSWIZB_FINISH = 4,
    PSWIZB_DISABLEDFINISH = 8,
};

class PropertySheet {
public:
    PropertySheet(Host& host, std::string caption);
    ~PropertySheet();
    PropertySheet(const PropertySheet&) = delete;
    PropertySheet& operator=(const PropertySheet&) = delete;

    // A page from dialog `templateId`; `creationParameter` reaches its procedure through
    // Dialog::creationParameter() before InitDialog.
    // The template comes from `resources` (the module that added the page), or from the
    // host's resources when null.
    void addDialogPage(int templateId, std::string title, DialogProcedure& procedure,
                       std::intptr_t creationParameter, const Resources* resources = nullptr);
    void addTreePage(TreePage& page);

    const std::string& caption() const { return caption_; }
    int pageCount() const { return static_cast<int>(pages_.size()); }
    std::string title(int index) const;
    bool isTree(int index) const;
    int templateOf(int index) const;  // 0 for tree pages
    // The dialog template of a dialog page (nullptr for tree pages and missing templates).
    const DialogTemplate* layoutOf(int index) const;
    // The page's dialog once it was created (nullptr before, and for tree pages).
    Dialog* dialog(int index);
    TreePage* tree(int index);
    // The index of the first page titled `title`, or -1.
    int find(std::string_view title) const;

    // ---- What a person does ----
    // Shows the sheet with page `start` in front.
    void open(int start = 0);
    // Brings page `index` to the front; false for no such page or a closed sheet.
    bool activate(int index);
    // The Apply button; false when it is disabled (no page reported a change) or the sheet is closed.
    bool apply();
    void ok();
    // False when a wizard's Cancel is disabled or hidden (nothing happens then).
    bool cancel();

    // ---- Wizard mode ----
    // Makes the sheet a wizard; before open().
    void setWizardMode(bool wizard) { wizard_ = wizard; }
    bool wizard() const { return wizard_; }
    // The page's set-wizard-buttons message: a combination of WizardButton.
    void setWizardButtons(unsigned buttons);
    unsigned wizardButtons() const { return wizardButtons_; }
    void enableCancel(bool enabled);
    bool cancelEnabled() const { return cancelEnabled_; }
    void showCancel(bool visible);
    bool cancelVisible() const { return cancelVisible_; }
    void showHelp(bool visible);
    bool helpVisible() const { return helpVisible_; }
    // The text of the Finish button ("" until a page sets one: the desktop's own).
    void setFinishText(std::string text);
    const std::string& finishText() const { return finishText_; }
    // Renderers learn when the buttons or their texts change.
    void onWizardButtons(std::function<void()> listener) { wizardChanged_ = std::move(listener); }

    // A person's Back, Next and Finish; false when the button is not offered, the page
    // kept the wizard where it was, or the sheet is closed.
    bool back();
    bool next();
    bool finish();

    int active() const { return active_; }
    bool applyEnabled() const { return applyEnabled_; }
    bool closed() const { return result_.has_value(); }
    // 1 after OK, 0 after Cancel; nullopt while the sheet is open.
    std::optional<int> result() const { return result_; }

    // Renderers learn of every dialog page created, after its InitDialog.
    void onPageCreated(std::function<void(int index, Dialog& dialog)> listener) { pageCreated_ = std::move(listener); }
    // Renderers learn when a page reports a change (Apply becomes enabled).
    void onChanged(std::function<void()> listener) { changed_ = std::move(listener); }

private:
    struct Page {
        int templateId = 0;
        std::string title;
        DialogProcedure* procedure = nullptr;
        std::intptr_t creationParameter = 0;
        const Resources* resources = nullptr;
        TreePage* tree = nullptr;
        std::unique_ptr<Dialog> dialog;
        bool created = false;
    };

    // The page's answer (Dialog::notifyResult; 0 for tree pages).
    std::intptr_t notify(Page& page, int code);
    // Moves the wizard from the page in front to `target`, passing over pages that refuse
    // their activation in direction `step`.
    bool move(int target, int step);
    int indexOfTemplate(int templateId) const;
    void wizardChanged();
    void create(int index);
    void applyAll();
    void markChanged();

    Host& host_;
    std::string caption_;
    std::vector<Page> pages_;
    int active_ = -1;
    bool applyEnabled_ = false;
    std::optional<int> result_;
    std::function<void(int, Dialog&)> pageCreated_;
    std::function<void()> changed_;
    bool wizard_ = false;
    unsigned wizardButtons_ = 0;
    bool cancelEnabled_ = true;
    bool cancelVisible_ = true;
    bool helpVisible_ = true;
    std::string finishText_;
    std::function<void()> wizardChanged_;
};

}  // namespace kvx::platform::ui
