// Message boxes: the one call the components make to tell the user something and take an
// answer. A component is given a MessageBoxFn; programs pass the one of their dialog
// runtime, tests a ScriptedMessageBoxes that records every box and answers from a script.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace kvx::platform::ui {

enum class MessageBoxIcon { None, Error, Warning, Information, Question };
enum class MessageBoxButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };

// Answers, numbered as the platform numbers them.
enum MessageBoxAnswer : int { IDOK = 1, IDCANCEL = 2, IDRETRY = 4, IDYES = 6, IDNO = 7 };

struct MessageBoxRequest {
    std::string caption;  // UTF-8
    std::string text;     // UTF-8; "\n" separates lines
    MessageBoxIcon icon = MessageBoxIcon::None;
    MessageBoxButtons buttons = MessageBoxButtons::Ok;
};

using MessageBoxFn = std::function<int(const MessageBoxRequest&)>;

// Headless message boxes: keeps every box shown and answers each from the front of the
// script, or with the box's first button when the script is empty.
class ScriptedMessageBoxes {
public:
    void answerNext(int answer) { script_.push_back(answer); }
    const std::vector<MessageBoxRequest>& shown() const { return shown_; }
    MessageBoxFn fn();

private:
    std::deque<int> script_;
    std::vector<MessageBoxRequest> shown_;
};

}  // namespace kvx::platform::ui
