/*
 * Runs dialogs for tests without a screen. Dialogs opened with open stay alive in open_, while
 * each nested modal is built for the length of one runModal call, worked by the script registered
 * with onModal, made to end, and recorded. Dialogs report back through changed, which keeps a due
 * time per timer and a redraw count per control; advance walks those due times in order and hands
 * each timer back to its dialog. Message boxes are answered by the scripted boxes, and font
 * requests by a font script or by the real font dialog run on this host.
 */
#include "platform/ui/headless.h"

#include <algorithm>

namespace kvx::platform::ui {

// boxes_ is declared before answer_, so it is already constructed when fn() captures its address;
// answer_ therefore answers from, and records into, this host's own boxes.
HeadlessUi::HeadlessUi(const Resources& resources) : resources_(resources), answer_(boxes_.fn()) {}

HeadlessUi::~HeadlessUi() = default;

Dialog* HeadlessUi::open(int templateId, DialogProcedure& procedure) {
    const DialogTemplate* layout = resources_.dialog(templateId);
    if (!layout) return nullptr;
    // open_ owns the dialog and nothing here removes entries from it, so the returned pointer
    // stays valid until the host is destroyed.
    open_.push_back(std::make_unique<Dialog>(*layout, procedure, *this));
    Dialog* dialog = open_.back().get();
    dialog->initialize();
    return dialog;
}

void HeadlessUi::onModal(int templateId, ModalScript script) { scripts_[templateId] = std::move(script); }

int HeadlessUi::runModal(int templateId, DialogProcedure& procedure, Dialog* owner) {
    return runModal(resources_, templateId, procedure, owner);
}

int HeadlessUi::runModal(const Resources& module, int templateId, DialogProcedure& procedure, Dialog* owner) {
    const DialogTemplate* layout = module.dialog(templateId);
    // An unknown template gives -1: no dialog is built and nothing is recorded in modalsShown.
    if (!layout) return -1;
    return runModal(*layout, procedure, owner);
}

int HeadlessUi::runModal(const DialogTemplate& layout, DialogProcedure& procedure, Dialog* owner) {
    const int templateId = layout.id;
    // The modal dialog lives only for this call, so a script must not keep a pointer to it.
    Dialog dialog(layout, procedure, *this, owner);
    dialog.initialize();
    ModalRecord record{templateId, dialog.caption(), dialog.controls(), 0};
    // A procedure may already end the dialog during initialisation; its script is then skipped.
    if (!dialog.ended()) {
        if (auto script = scripts_.find(templateId); script != scripts_.end()) script->second(dialog);
    }
    // The dialog is first closed as a person closes a window, which the procedure may handle or
    // refuse.
    if (!dialog.ended()) dialog.close();
    // A procedure that refuses to close would hold a person; a test must not hang on it.
    if (!dialog.ended()) dialog.end(IDCANCEL);
    // The record gets the result only now, after the forced end if one was needed.
    record.result = dialog.result();
    modals_.push_back(std::move(record));
    return dialog.result();
}

// Every request is logged first, whichever side answers; without a font script the font dialog
// runs modally on this host, so an onModal script for kFontDialog drives it.
std::optional<FontDialogAnswer> HeadlessUi::chooseFont(Dialog* owner, const FontDialogRequest& request) {
    fontRequests_.push_back(request);
    return fontScript_ ? fontScript_(request) : runFontDialog(*this, owner, request);
}

// The owner is ignored; answer_ records the box in boxes_ and returns the scripted answer or the
// first button.
int HeadlessUi::messageBox(Dialog*, const MessageBoxRequest& request) { return answer_(request); }

void HeadlessUi::changed(Dialog& dialog, const Change& change) {
    switch (change.kind) {
        case ChangeKind::Timers: {
            // The dialog's own timer table decides the outcome: a killed id loses its due time,
            // and a set or reset one falls due one period from now, at least 1 ms. For example, at
            // now_ 100 ms a 0 ms timer is due at 101, so it cannot fire endlessly within one
            // advance.
            TimerKey key{&dialog, change.id};
            auto timer = dialog.timers().find(change.id);
            if (timer == dialog.timers().end()) {
                due_.erase(key);
            } else {
                due_[key] = now_ + std::max(timer->second, Millis{1});
            }
            break;
        }
        case ChangeKind::Ended:
            // Every due time of the ended dialog is dropped, whatever the timer id.
            std::erase_if(due_, [&](const auto& entry) { return entry.first.first == &dialog; });
            break;
        // Counts per dialog and control id; id 0 counts whole-dialog redraws.
        case ChangeKind::Redraw: ++redraws_[{&dialog, change.id}]; break;
        default: break;
    }
}

void HeadlessUi::advance(Millis elapsed) {
    Millis until = now_ + elapsed;
    for (;;) {
        // min_element returns the first of equal times in key order, so ties fire by dialog
        // address, then by timer id.
        auto next = std::min_element(due_.begin(), due_.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
        if (next == due_.end() || next->second > until) break;
        TimerKey key = next->first;
        // now_ jumps to each timer's due time, so a handler that reads now() sees its own firing
        // time.
        now_ = next->second;
        auto timer = key.first->timers().find(key.second);
        // A timer that left the dialog's table without a Timers change is dropped here rather than
        // fired.
        if (timer == key.first->timers().end()) {
            due_.erase(next);
            continue;
        }
        // The timer is rescheduled before it is delivered, so a Timers change made during delivery
        // overwrites this entry. For example, a 30 ms timer due at 30 fires at 30, 60 and 90
        // during advance(100) from 0.
        next->second = now_ + std::max(timer->second, Millis{1});
        key.first->deliverTimer(key.second);
    }
    // now() always ends exactly `elapsed` later, even when nothing was due.
    now_ = until;
}

int HeadlessUi::redraws(const Dialog& dialog, int id) const {
    // find, not operator[], so an uncounted pair reads as 0 without being inserted.
    auto it = redraws_.find({&dialog, id});
    return it == redraws_.end() ? 0 : it->second;
}

}  // namespace kvx::platform::ui
