/*
 * Keeps the pages in the order they were added and routes every notification through notify(),
 * which for a dialog page clears its answer, sends the page-notify message and returns what the
 * procedure set. activate, apply, ok and cancel drive the tab flow; back, next and finish turn the
 * front page's answer into a target index and hand it to move(), which walks one way until a page
 * accepts activation. Dialog pages are built lazily by create() on first activation. Once result_
 * holds a value the sheet counts as closed and most calls from a person do nothing. Both page
 * kinds report edits through markChanged, which enables Apply.
 */
#include "platform/ui/property_sheet.h"

#include "platform/base/trace.h"

namespace kvx::platform::ui {

PropertySheet::PropertySheet(Host& host, std::string caption) : host_(host), caption_(std::move(caption)) {}

PropertySheet::~PropertySheet() {
    // The host must not fire a timer of a page that is gone.
    for (auto& page : pages_) {
        if (!page.dialog) continue;
        // The ids are collected first so that killTimer never runs while timers() is being walked.
        std::vector<int> timers;
        for (const auto& [id, interval] : page.dialog->timers()) timers.push_back(id);
        for (int id : timers) page.dialog->killTimer(id);
    }
}

void PropertySheet::addDialogPage(int templateId, std::string title, DialogProcedure& procedure,
                                  std::intptr_t creationParameter, const Resources* resources) {
    // Stored as an uncreated page: the dialog is built by create() on first activation, so the
    // procedure and resources, kept by pointer, must live as long as the sheet.
    Page page;
    page.templateId = templateId;
    page.title = std::move(title);
    page.procedure = &procedure;
    page.creationParameter = creationParameter;
    page.resources = resources;
    pages_.push_back(std::move(page));
}

void PropertySheet::addTreePage(TreePage& tree) {
    Page page;
    page.title = tree.title();
    page.tree = &tree;
    // A tree page has nothing to build, so it counts as created from the start and hears PSN_APPLY
    // and PSN_RESET even if never shown.
    page.created = true;
    // The link captures this sheet, so the tree must not report changes once the sheet is gone.
    tree.setSheetLink([this] { markChanged(); });
    pages_.push_back(std::move(page));
}

std::string PropertySheet::title(int index) const {
    return index >= 0 && index < pageCount() ? pages_[static_cast<std::size_t>(index)].title : std::string();
}

bool PropertySheet::isTree(int index) const {
    return index >= 0 && index < pageCount() && pages_[static_cast<std::size_t>(index)].tree != nullptr;
}

int PropertySheet::templateOf(int index) const {
    return index >= 0 && index < pageCount() ? pages_[static_cast<std::size_t>(index)].templateId : 0;
}

const DialogTemplate* PropertySheet::layoutOf(int index) const {
    if (index < 0 || index >= pageCount()) return nullptr;
    const Page& page = pages_[static_cast<std::size_t>(index)];
    if (page.tree) return nullptr;
    // A page's own module resources win; null falls back to the host's, as create() does.
    const Resources& resources = page.resources != nullptr ? *page.resources : host_.resources();
    return resources.dialog(page.templateId);
}

Dialog* PropertySheet::dialog(int index) {
    return index >= 0 && index < pageCount() ? pages_[static_cast<std::size_t>(index)].dialog.get() : nullptr;
}

TreePage* PropertySheet::tree(int index) {
    return index >= 0 && index < pageCount() ? pages_[static_cast<std::size_t>(index)].tree : nullptr;
}

int PropertySheet::find(std::string_view title) const {
    for (int i = 0; i < pageCount(); ++i) {
        if (pages_[static_cast<std::size_t>(i)].title == title) return i;
    }
    return -1;
}

void PropertySheet::create(int index) {
    // Unchecked index: activate and move only call it with an index already inside the range.
    Page& page = pages_[static_cast<std::size_t>(index)];
    if (page.created) return;
    // Marked created before the lookup, so a missing template is traced once and the page stays
    // without a dialog; notify then answers 0 for it.
    page.created = true;
    const Resources& resources = page.resources != nullptr ? *page.resources : host_.resources();
    const DialogTemplate* layout = resources.dialog(page.templateId);
    if (!layout) {
        tracef(kTraceLevelError, "ERROR UI:  property sheet: no dialog template %d\n", page.templateId);
        return;
    }
    // Creation parameter, change link and sheet are set before initialize(), so the procedure can
    // use them during InitDialog; listeners hear of the page only after that.
    page.dialog = std::make_unique<Dialog>(*layout, *page.procedure, host_);
    page.dialog->setCreationParameter(page.creationParameter);
    page.dialog->setSheetLink([this] { markChanged(); });
    page.dialog->setSheet(this);
    page.dialog->initialize();
    if (pageCreated_) pageCreated_(index, *page.dialog);
}

void PropertySheet::markChanged() {
    applyEnabled_ = true;
    if (changed_) changed_();
}

std::intptr_t PropertySheet::notify(Page& page, int code) {
    if (page.tree) {
        page.tree->notify(code);
    } else if (page.dialog) {
        // Reset first, so a procedure that ignores the code answers 0 (accept, or go to the
        // neighbour).
        page.dialog->setNotifyResult(0);
        page.dialog->send(Message::pageNotify(code));
        return page.dialog->notifyResult();
    }
    return 0;
}

void PropertySheet::open(int start) {
    if (pages_.empty() || closed()) return;
    // A start outside the pages falls back to page 0.
    activate(start >= 0 && start < pageCount() ? start : 0);
}

bool PropertySheet::activate(int index) {
    if (closed() || index < 0 || index >= pageCount()) return false;
    if (index == active_) return true;
    // Before the first activation active_ is -1, so opening sends only PSN_SETACTIVE.
    if (active_ >= 0) notify(pages_[static_cast<std::size_t>(active_)], PSN_KILLACTIVE);
    active_ = index;
    create(index);
    notify(pages_[static_cast<std::size_t>(index)], PSN_SETACTIVE);
    return true;
}

void PropertySheet::applyAll() {
    if (active_ >= 0) notify(pages_[static_cast<std::size_t>(active_)], PSN_KILLACTIVE);
    for (auto& page : pages_) {
        // Uncreated dialog pages are skipped, so a page never opened hears no PSN_APPLY.
        if (page.tree || page.dialog) notify(page, PSN_APPLY);
    }
    applyEnabled_ = false;
}

bool PropertySheet::apply() {
    if (closed() || !applyEnabled_) return false;
    applyAll();
    // The current page stays in front and hears that it is active again.
    if (active_ >= 0) notify(pages_[static_cast<std::size_t>(active_)], PSN_SETACTIVE);
    return true;
}

void PropertySheet::ok() {
    if (closed()) return;
    // Unlike apply(), OK applies even when no page reported a change.
    applyAll();
    result_ = 1;
}

bool PropertySheet::cancel() {
    if (closed()) return false;
    // Outside wizard mode Cancel is always accepted; the PSN_RESET answers are ignored.
    if (wizard_ && (!cancelEnabled_ || !cancelVisible_)) return false;
    for (auto& page : pages_) {
        if (page.tree || page.dialog) notify(page, PSN_RESET);
    }
    result_ = 0;
    return true;
}

void PropertySheet::wizardChanged() {
    if (wizardChanged_) wizardChanged_();
}

void PropertySheet::setWizardButtons(unsigned buttons) {
    // Each wizard setter fires wizardChanged so a renderer can redraw the buttons.
    wizardButtons_ = buttons;
    wizardChanged();
}

void PropertySheet::enableCancel(bool enabled) {
    cancelEnabled_ = enabled;
    wizardChanged();
}

void PropertySheet::showCancel(bool visible) {
    cancelVisible_ = visible;
    wizardChanged();
}

void PropertySheet::showHelp(bool visible) {
    helpVisible_ = visible;
    wizardChanged();
}

void PropertySheet::setFinishText(std::string text) {
    finishText_ = std::move(text);
    wizardChanged();
}

int PropertySheet::indexOfTemplate(int templateId) const {
    for (int i = 0; i < pageCount(); ++i) {
        if (pages_[static_cast<std::size_t>(i)].templateId == templateId) return i;
    }
    return -1;
}

bool PropertySheet::move(int target, int step) {
    const int from = active_;
    if (target == from) return false;
    // Callers have checked that active_ is a page. Example with pages 0 to 3, page 1 in front:
    // next with target 2 tries 2, then 3 if 2 answers -1; if 3 refuses too the loop runs off the
    // end and page 1 returns. A back target of 3 tries 3, 2, then stops on reaching 1.
    notify(pages_[static_cast<std::size_t>(from)], PSN_KILLACTIVE);
    for (int index = target; index >= 0 && index < pageCount(); index += step) {
        if (index == from) break;
        // active_ moves before PSN_SETACTIVE, so a page hearing it sees itself as active.
        active_ = index;
        create(index);
        if (notify(pages_[static_cast<std::size_t>(index)], PSN_SETACTIVE) != -1) {
            wizardChanged();
            return true;
        }
    }
    // Every page on the way refused: the page left comes back to the front.
    active_ = from;
    notify(pages_[static_cast<std::size_t>(from)], PSN_SETACTIVE);
    wizardChanged();
    return false;
}

bool PropertySheet::back() {
    if (!wizard_ || closed() || active_ < 0 || !(wizardButtons_ & PSWIZB_BACK)) return false;
    const std::intptr_t answer = notify(pages_[static_cast<std::size_t>(active_)], PSN_WIZBACK);
    if (answer == -1) return false;
    // An answer of 0 on the first page gives target -1 and fails; an unknown template number also
    // gives -1.
    const int target = answer == 0 ? active_ - 1 : indexOfTemplate(static_cast<int>(answer));
    if (target < 0) return false;
    return move(target, -1);
}

bool PropertySheet::next() {
    // With the Finish bit set the button shows Finish instead of Next, so Next is refused.
    if (!wizard_ || closed() || active_ < 0 || !(wizardButtons_ & PSWIZB_NEXT) || (wizardButtons_ & PSWIZB_FINISH)) {
        return false;
    }
    const std::intptr_t answer = notify(pages_[static_cast<std::size_t>(active_)], PSN_WIZNEXT);
    if (answer == -1) return false;
    const int target = answer == 0 ? active_ + 1 : indexOfTemplate(static_cast<int>(answer));
    if (target < 0 || target >= pageCount()) return false;
    return move(target, 1);
}

bool PropertySheet::finish() {
    if (!wizard_ || closed() || active_ < 0 || !(wizardButtons_ & PSWIZB_FINISH)) return false;
    // Finish sends no PSN_APPLY; only the front page's PSN_WIZFINISH handler sees it before the
    // sheet closes with result 1.
    if (notify(pages_[static_cast<std::size_t>(active_)], PSN_WIZFINISH) != 0) return false;
    result_ = 1;
    wizardChanged();
    return true;
}

}  // namespace kvx::platform::ui
