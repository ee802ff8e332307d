/*
 * Builds the log-folder dialog's layout and runs it through CGetPath. CGetPath keeps whether the
 * last browse gave an accepted folder, and OK copies the edit box into folder_ only in that case.
 * ChooseLogFolder turns the modal result into a code and a folder.
 */
#include "installer/get_path_dialog.h"

#include "installer/driver.h"
#include "installer/log_folder.h"
#include "platform/fs/paths.h"
#include "platform/shell/folder_browser.h"

namespace kvx::installer {

namespace ui = platform::ui;

ui::DialogTemplate getPathDialogTemplate() {
    auto control = [](int id, ui::ControlKind kind, std::string text, int x, int y, int w, int h, unsigned style = 0) {
        ui::ControlTemplate c;
        c.id = id;
        c.kind = kind;
        c.text = std::move(text);
        c.rect = {x, y, w, h};
        c.style = style;
        return c;
    };
    ui::DialogTemplate d;
    d.id = IDD_GETPATH;
    d.caption = "设置打印日志保存目录";
    d.font = {"MS Shell Dlg", 8};
    d.width = 260;
    d.height = 74;
    d.controls = {
        control(ui::kStaticId, ui::ControlKind::StaticText, "设置打印日志保存目录", 10, 10, 240, 10),
        control(IDC_PATH, ui::ControlKind::Edit, "", 10, 24, 186, 14),
        control(IDC_BROWSE, ui::ControlKind::PushButton, "浏览", 202, 24, 48, 14),
        control(ui::IDOK, ui::ControlKind::DefaultButton, "确定", 144, 52, 50, 14),
        control(ui::IDCANCEL, ui::ControlKind::PushButton, "取消", 200, 52, 50, 14),
    };
    return d;
}

void CGetPath::browse(ui::Dialog& dialog) {
    // All three buttons are off while the modal folder browser runs, so neither a second browse
    // nor closing the dialog can start during it.
    for (int id : {IDC_BROWSE, int(ui::IDOK), int(ui::IDCANCEL)}) dialog.enable(id, false);
    const WindowsKind kind = ClassifyWindows(5);
    const std::optional<std::string> browsed =
        platform::shell::browseForFolder({dialog.caption(), platform::shell::BIF_NEWDIALOGSTYLE});
    // checkBrowsedFolder decides the shown path and whether it is valid, and asks through the
    // dialog's own message boxes.
    const LogFolderChoice choice = checkBrowsedFolder(
        browsed, kind, platform::knownFolderPath(platform::KnownFolder::System32),
        [&dialog](const ui::MessageBoxRequest& box) {
            return dialog.messageBox(box.text, box.caption, box.icon, box.buttons);
        });
    // The path is shown even when it is rejected. Browse and Cancel always come back, while OK
    // comes back only for a valid choice.
    dialog.setText(IDC_PATH, choice.path);
    valid_ = choice.valid;
    dialog.enable(IDC_BROWSE, true);
    dialog.enable(ui::IDCANCEL, true);
    dialog.enable(ui::IDOK, valid_);
}

bool CGetPath::onMessage(ui::Dialog& dialog, const ui::Message& message) {
    if (message.kind == ui::MessageKind::InitDialog) {
        // The build's title replaces the template's fixed caption, and OK starts disabled until a
        // browse is accepted.
        dialog.setCaption(profileOfBuild(build_).logFolderDialogTitle);
        dialog.enable(ui::IDOK, false);
        return true;
    }
    if (message.kind != ui::MessageKind::Command) return false;
    if (message.id == IDC_BROWSE) {
        browse(dialog);
        return true;
    }
    if (message.id == ui::IDOK) {
        // valid_ is checked again, since only browse sets it; when it is false a warning box shows
        // and the dialog stays open.
        if (valid_) {
            folder_ = dialog.text(IDC_PATH);
            dialog.end(ui::IDOK);
        } else {
            dialog.messageBox("获取打印日志目录失败", "请选择打印日志保存的目录", ui::MessageBoxIcon::Warning);
        }
        return true;
    }
    if (message.id == ui::IDCANCEL) {
        dialog.end(ui::IDCANCEL);
        return true;
    }
    return false;
}

LogFolderAnswer ChooseLogFolder(int build, ui::Host& host) {
    CGetPath procedure(build);
    const ui::DialogTemplate layout = getPathDialogTemplate();
    // Any end other than IDOK, Cancel included, yields kResultLogFolderNotChosen with an empty
    // folder.
    if (host.runModal(layout, procedure, nullptr) != ui::IDOK) return {kResultLogFolderNotChosen, {}};
    return {0, procedure.folder()};
}

}  // namespace kvx::installer
