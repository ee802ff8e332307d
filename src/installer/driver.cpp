/*
 * Progress-page shortcuts that forward to the session's progress view or callbacks, and do nothing
 * when the session has none; clearLines blanks the status, from and to lines. Without a messageBox
 * callback, messageBox returns IDOK at once, so a run with no owner window goes on as if
 * confirmed.
 */
#include "installer/driver.h"

namespace kvx::installer {

void CDriver::status(std::string_view text) {
    if (session_.progress) session_.progress->setStatusLine(text);
}
void CDriver::fromLine(std::string_view text) {
    if (session_.progress) session_.progress->setFromLine(text);
}
void CDriver::toLine(std::string_view text) {
    if (session_.progress) session_.progress->setToLine(text);
}
void CDriver::clearLines() {
    status("");
    fromLine("");
    toLine("");
}
void CDriver::progress(int position) {
    if (session_.progress) session_.progress->setProgress(position);
}
void CDriver::pump(int milliseconds) {
    if (session_.pumpMessages) session_.pumpMessages(milliseconds);
}
int CDriver::messageBox(std::string_view text, std::string_view caption) {
    if (!session_.messageBox) return platform::ui::IDOK;
    platform::ui::MessageBoxRequest request;
    request.text = std::string(text);
    request.caption = std::string(caption);
    return session_.messageBox(request);
}

}  // namespace kvx::installer
