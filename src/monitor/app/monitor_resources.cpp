/*
 * Builds in code the monitor's resource set: one dialog template with its controls, the tray menu
 * and four stock images. Controls are appended in order to the template's list, each with a
 * rectangle of x, y, width and height. Only the dialog caption comes from the build profile;
 * everything else is fixed.
 */
#include "monitor/app/monitor_resources.h"

#include <string>

namespace kvx::monitor {

namespace ui = platform::ui;

namespace {

// Fills a template field by field; style defaults to 0, meaning no style flags.
ui::ControlTemplate control(int id, ui::ControlKind kind, std::string text, ui::DialogRect rect, unsigned style = 0) {
    ui::ControlTemplate c;
    c.id = id;
    c.kind = kind;
    c.text = std::move(text);
    c.rect = rect;
    c.style = style;
    return c;
}

// Every label gets the same id, kStaticId, while the values beside the labels carry their own IDC_
// ids.
ui::ControlTemplate label(std::string text, ui::DialogRect rect) {
    return control(ui::kStaticId, ui::ControlKind::StaticText, std::move(text), rect);
}

}  // namespace

ui::Resources makeMonitorResources(const BuildProfile& profile) {
    using K = ui::ControlKind;
    ui::DialogTemplate dialog;
    dialog.id = IDD_MONITOR;
    dialog.caption = std::string(profile.statusMonitorCaption);
    dialog.font = {"宋体", 9};
    dialog.width = 260;
    dialog.height = 168;
    auto& c = dialog.controls;

    // The picture starts with the image for statuses that are neither warning nor error, and that
    // image id is also registered below as a stock image.
    ui::ControlTemplate picture = control(IDC_PICTURE, K::Picture, "", {7, 7, 24, 24});
    picture.imageId = IDB_OTHER;
    c.push_back(picture);
    c.push_back(control(IDC_STATUS_TITLE, K::StaticText, "", {38, 7, 215, 12}));
    // The status text is the only control given kRedText, and its 56-high box is far taller than
    // the 12-high title above it.
    c.push_back(control(IDC_STATUS_TEXT, K::StaticText, "", {38, 21, 215, 56}, ui::kRedText));

    // The job group and the hidden consumables group share the rectangle {7, 80, 246, 62}, and the
    // toner and drum rows reuse the positions of the copies and paper-size rows, so showing both
    // groups at once would overlap them.
    c.push_back(control(IDC_JOB_GROUP, K::GroupBox, "打印信息", {7, 80, 246, 62}));
    c.push_back(label("打印份数:", {14, 93, 40, 10}));
    c.push_back(control(IDC_COPIES, K::StaticText, "", {56, 93, 24, 10}));
    // The Collated marker starts hidden and carries fixed text.
    c.push_back(control(IDC_COLLATED, K::StaticText, "(Collated)", {80, 93, 50, 10}, ui::kHidden));
    c.push_back(label("打印质量:", {134, 93, 40, 10}));
    c.push_back(control(IDC_QUALITY, K::StaticText, "", {176, 93, 72, 10}));
    c.push_back(label("纸张大小:", {14, 109, 40, 10}));
    c.push_back(control(IDC_PAPER_SIZE, K::StaticText, "", {56, 109, 76, 10}));
    c.push_back(label("纸张来源:", {134, 109, 40, 10}));
    c.push_back(control(IDC_PAPER_SOURCE, K::StaticText, "", {176, 109, 72, 10}));
    c.push_back(label("纸张类型:", {14, 125, 40, 10}));
    c.push_back(control(IDC_PAPER_TYPE, K::StaticText, "", {56, 125, 76, 10}));

    // The consumables group stays hidden; the figures are still kept up to date in it.
    c.push_back(control(IDC_CONSUMABLES, K::GroupBox, "耗材", {7, 80, 246, 62}, ui::kHidden));
    // Toner and drum start at "100", the same figure as the dialog's initial toner_ and drum_
    // members.
    c.push_back(control(IDC_TONER_LABEL, K::StaticText, "剩余墨粉:", {14, 93, 40, 10}, ui::kHidden));
    c.push_back(control(IDC_TONER, K::StaticText, "100", {56, 93, 20, 10}, ui::kHidden));
    c.push_back(control(IDC_TONER_PERCENT, K::StaticText, "%", {78, 93, 10, 10}, ui::kHidden));
    c.push_back(control(IDC_DRUM_LABEL, K::StaticText, "剩余硒鼓:", {14, 109, 40, 10}, ui::kHidden));
    c.push_back(control(IDC_DRUM, K::StaticText, "100", {56, 109, 20, 10}, ui::kHidden));
    c.push_back(control(IDC_DRUM_PERCENT, K::StaticText, "%", {78, 109, 10, 10}, ui::kHidden));
    c.push_back(control(IDC_ORDER, K::PushButton, "订购&O", {190, 120, 56, 14}, ui::kHidden));

    // The three answer buttons start hidden; Close is the default button and the only button
    // visible from the start.
    c.push_back(control(IDC_CONTINUE, K::PushButton, "继续打印&t", {7, 148, 58, 14}, ui::kHidden));
    c.push_back(control(IDC_CONTINUE_RETRY, K::PushButton, "继续打印&R", {69, 148, 58, 14}, ui::kHidden));
    c.push_back(control(IDC_CANCEL_JOB, K::PushButton, "取消打印&l", {131, 148, 58, 14}, ui::kHidden));
    c.push_back(control(IDC_CLOSE, K::DefaultButton, "关闭&C", {195, 148, 58, 14}));

    ui::Resources resources;
    resources.addDialog(std::move(dialog));
    // Tray menu 841 holds the open and exit commands under the ids defined in the header.
    resources.addMenu({IDR_TRAY_MENU, {{ID_TRAY_OPEN, "打开", {}}, {ID_TRAY_EXIT, "退出", {}}}});
    // Every image id is mapped to a stock system image, the tray icon's id included.
    resources.addImage(IDB_OTHER, ui::StockImage::Information);
    resources.addImage(IDB_ERROR, ui::StockImage::Error);
    resources.addImage(IDB_WARNING, ui::StockImage::Warning);
    resources.addImage(IDI_TRAY, ui::StockImage::Application);
    return resources;
}

}  // namespace kvx::monitor
