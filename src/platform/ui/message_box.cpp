/*
 * Supplies the answer function of scripted message boxes, falling back to each box's first button.
 */
#include "platform/ui/message_box.h"

namespace kvx::platform::ui {

namespace {

// Yes for the Yes/No boxes, Retry for Retry/Cancel, and OK for the rest.
int firstButton(MessageBoxButtons buttons) {
    switch (buttons) {
        case MessageBoxButtons::YesNo:
        case MessageBoxButtons::YesNoCancel: return IDYES;
        case MessageBoxButtons::RetryCancel: return IDRETRY;
        case MessageBoxButtons::Ok:
        case MessageBoxButtons::OkCancel: break;
    }
    return IDOK;
}

}  // namespace

MessageBoxFn ScriptedMessageBoxes::fn() {
    // The closure holds this object's address, so this ScriptedMessageBoxes must outlive every
    // copy of the returned function.
    return [this](const MessageBoxRequest& request) {
        shown_.push_back(request);
        if (script_.empty()) return firstButton(request.buttons);
        int answer = script_.front();
        script_.pop_front();
        return answer;
    };
}

}  // namespace kvx::platform::ui
