// The headless host: dialogs without a screen, for tests. A test opens a dialog, acts on
// it as a person would (Dialog::click, type, choose, ...), reads every control, answers
// message boxes from a script and sees every box that was shown, works nested modal
// dialogs from scripts, and moves time to fire timers.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/dialog.h"

namespace kvx::platform::ui {

class HeadlessUi final : public Host {
public:
    using Millis = std::chrono::milliseconds;
    using ModalScript = std::function<void(Dialog&)>;

    struct ModalRecord {
        int templateId = 0;
        std::string caption;
        std::vector<ControlState> controls;  // as they stood once the dialog was initialised
        int result = 0;
    };

    explicit HeadlessUi(const Resources& resources);
    ~HeadlessUi() override;

    // Creates and initialises dialog `templateId` and leaves it open for the test; the
    // dialog lives as long as this host. nullptr when there is no such template.
    Dialog* open(int templateId, DialogProcedure& procedure);

    // Answers for the next message boxes, and every box shown so far.
    ScriptedMessageBoxes& messageBoxes() { return boxes_; }

    // How the nested modal dialogs `templateId` are worked: `script` runs once the dialog
    // is initialised. A dialog still open after its script (or without one) is closed as a
    // person closes a window.
    void onModal(int templateId, ModalScript script);
    const std::vector<ModalRecord>& modalsShown() const { return modals_; }

    // How the font dialog answers: `script` gets each request in the dialog's place. Without
    // one the font dialog itself opens (font_dialog.h), worked by the onModal script of
    // kFontDialog.
    using FontScript = std::function<std::optional<FontDialogAnswer>(const FontDialogRequest&)>;
    void onChooseFont(FontScript script) { fontScript_ = std::move(script); }
    const std::vector<FontDialogRequest>& fontRequests() const { return fontRequests_; }

    // Moves time on by `elapsed`, firing the due timers of every open dialog in time order.
    void advance(Millis elapsed);
    Millis now() const { return now_; }

    // How many times a dialog asked to redraw control `id` (0: the whole dialog).
    int redraws(const Dialog& dialog, int id) const;

    const Resources& resources() const override { return resources_; }
    int runModal(int templateId, DialogProcedure& procedure, Dialog* owner) override;
    int runModal(const Resources& module, int templateId, DialogProcedure& procedure, Dialog* owner) override;
    int runModal(const DialogTemplate& layout, DialogProcedure& procedure, Dialog* owner) override;
    int messageBox(Dialog* owner, const MessageBoxRequest& request) override;
    void changed(Dialog& dialog, const Change& change) override;
    std::optional<FontDialogAnswer> chooseFont(Dialog* owner, const FontDialogRequest& request) override;

private:
    using TimerKey = std::pair<Dialog*, int>;

    const Resources& resources_;
    std::vector<std::unique_ptr<Dialog>> open_;
    ScriptedMessageBoxes boxes_;
    MessageBoxFn answer_;
    std::map<int, ModalScript> scripts_;
    std::vector<ModalRecord> modals_;
    Millis now_{0};
    std::map<TimerKey, Millis> due_;
    std::map<std::pair<const Dialog*, int>, int> redraws_;
    FontScript fontScript_;
    std::vector<FontDialogRequest> fontRequests_;
};

}  // namespace kvx::platform::ui
