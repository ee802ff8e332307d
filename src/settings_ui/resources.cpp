// The library's dialog templates: the other-options page (113) in the layout of each build,
// the device functions page (112, the network build hiding the USB-only rows), the About
// page (122), the watermark editor (129), the administrator password dialog (840) and the
// change-password dialog (841, USB build).
#include "common/printer_picture.h"
#include "settings_ui/pages.h"
#include "settings_ui/settings_ui.h"

namespace kvx::settings_ui {

using namespace platform::ui;

namespace {

// Builds the dialog templates and the one bitmap that the settings pages are created from, once
// for each build profile. A helper packs each control's id, kind, text, rectangle, style and text
// limit, and one function per dialog fills in its id, caption, font, size and control list, with
// some positions or visibility depending on the build. build() registers the bitmap and the
// dialogs in a Resources object. uiResources keeps one finished copy per build in function
// statics, and moduleHandleFor hands out that copy's address as the handle that page templates are
// found through.
const FontSpec kShellFont{"MS Shell Dlg", 8};
// G is the group-start style that control() applies unless the caller passes a style. A control
// passed 0, or a style without G, joins the group opened by the control before it, which is how
// the second radio button of each pair stays in its group.
constexpr unsigned G = kGroupStart;

// The rectangle is stored as given. textLimit stays 0 unless the caller supplies one, as the
// password edits and the watermark editor's three-digit boxes do.
ControlTemplate control(int id, ControlKind kind, std::string text, DialogRect rect, unsigned style = G,
                        int textLimit = 0) {
    ControlTemplate c;
    c.id = id;
    c.kind = kind;
    c.text = std::move(text);
    c.rect = rect;
    c.style = style;
    c.textLimit = textLimit;
    return c;
}

// Only the original-type group box and its two radio buttons change position between builds. Every
// other control has the same rectangle in both layouts.
DialogTemplate otherOptions(Build build) {
    const bool usb = build == Build::Usb;
    DialogTemplate d;
    d.id = kOtherOptionsDialog;
    d.caption = "其他选项";
    d.font = kShellFont;
    d.width = 350;
    d.height = 265;
    // Controls are listed in creation order. The 1558 and 1143 radio buttons pass style 0, so each
    // one shares the group of the radio button just before it. The owner-draw button 1131 takes
    // the right-hand column beside the option groups.
    d.controls = {
        control(1559, ControlKind::GroupBox, "选择原稿类型：", usb ? DialogRect{22, 4, 165, 29} : DialogRect{19, 4, 152, 27}),
        control(1557, ControlKind::RadioButton, "普通稿件", usb ? DialogRect{35, 18, 51, 9} : DialogRect{40, 15, 50, 12}),
        control(1558, ControlKind::RadioButton, "扫描稿件", usb ? DialogRect{105, 18, 46, 9} : DialogRect{104, 12, 60, 17}, 0),
        control(kStaticId, ControlKind::GroupBox, "", {0, 37, 227, 58}),
        control(1133, ControlKind::CheckBox, "缩放选项", {11, 35, 60, 10}),
        control(1136, ControlKind::StaticText, "缩放比(50-100):", {11, 54, 80, 8}),
        control(1137, ControlKind::Edit, "", {96, 52, 40, 14}),
        control(1139, ControlKind::StaticText, "%", {147, 54, 10, 8}),
        control(1140, ControlKind::StaticText, "页面中位置:", {11, 72, 80, 8}),
        control(1142, ControlKind::RadioButton, "左上", {96, 70, 49, 10}),
        control(1143, ControlKind::RadioButton, "中间", {156, 70, 37, 10}, 0),
        control(1552, ControlKind::GroupBox, "对比度", {5, 110, 256, 63}),
        control(1553, ControlKind::CheckBox, "调整对比度", {16, 122, 120, 10}),
        control(1551, ControlKind::StaticText, "对比度值：", {26, 136, 41, 8}),
        control(1556, ControlKind::Edit, "", {79, 133, 40, 14}),
        control(kStaticId, ControlKind::StaticText, "对比度值范围为0~3,数值越小打印越浅", {26, 156, 146, 11}),
        control(1156, ControlKind::GroupBox, "水印", {5, 177, 256, 54}),
        control(1157, ControlKind::CheckBox, "水印打印", {15, 189, 120, 10}),
        control(1159, ControlKind::StaticText, "水印类型:", {27, 203, 45, 8}),
        control(1160, ControlKind::RadioButton, "明水印", {80, 203, 47, 10}),
        control(1158, ControlKind::PushButton, "编辑(&E)", {143, 204, 50, 14}),
        control(1131, ControlKind::OwnerDrawButton, "", {238, 12, 90, 110}),
    };
    return d;
}

DialogTemplate deviceFunctions(Build build) {
    // Everything but the administrator button waits for the administrator password.
    const unsigned usbOnly = G | kDisabled | (build == Build::Usb ? 0u : kHidden);
    // In both builds the on switch and the save button start disabled but visible. In the network
    // build usbOnly also carries kHidden, so those controls are both disabled and hidden.
    const unsigned locked = G | kDisabled;
    DialogTemplate d;
    d.id = kDeviceFunctionsDialog;
    d.caption = "指纹识别";
    d.font = kShellFont;
    d.width = 260;
    d.height = 215;
    // The USB-only group boxes and the name label are hidden in the network build but never
    // disabled. 1543 gets kDisabled without G, and 1529 gets usbOnly with G cleared, so each joins
    // the radio group before it. The 权限管理 box and button 1126 keep the default style and stay
    // enabled and visible in both builds.
    d.controls = {
        control(1122, ControlKind::GroupBox, "指纹打印开关", {5, 7, 250, 28}),
        control(1542, ControlKind::RadioButton, "开启", {50, 20, 48, 7}, locked),
        control(1543, ControlKind::RadioButton, "关闭", {101, 20, 46, 7}, kDisabled),
        control(1523, ControlKind::DefaultButton, "保存", {185, 16, 50, 14}, locked),
        control(1121, ControlKind::GroupBox, "指纹注册", {5, 38, 250, 43}, build == Build::Usb ? G : G | kHidden),
        control(kStaticId, ControlKind::StaticText, "姓名", {12, 57, 17, 10}, build == Build::Usb ? G : G | kHidden),
        control(1526, ControlKind::Edit, "", {52, 55, 103, 14}, usbOnly),
        control(1520, ControlKind::PushButton, "注册", {185, 46, 50, 14}, usbOnly),
        control(1538, ControlKind::PushButton, "刷新", {185, 63, 50, 14}, usbOnly),
        control(kStaticId, ControlKind::GroupBox, "指纹识别", {5, 84, 250, 36}, build == Build::Usb ? G : G | kHidden),
        control(1521, ControlKind::PushButton, "识别", {185, 98, 50, 14}, usbOnly),
        control(kStaticId, ControlKind::GroupBox, "指纹删除", {5, 122, 250, 49}, build == Build::Usb ? G : G | kHidden),
        control(1528, ControlKind::RadioButton, "删除单个指纹", {52, 133, 64, 10}, usbOnly),
        control(1529, ControlKind::RadioButton, "删除所有指纹", {122, 133, 64, 10}, usbOnly & ~G),
        control(1527, ControlKind::DropDownList, "", {52, 149, 103, 61}, usbOnly),
        control(1522, ControlKind::PushButton, "删除", {187, 151, 50, 14}, usbOnly),
        control(kStaticId, ControlKind::GroupBox, "权限管理", {5, 173, 250, 36}),
        control(1539, ControlKind::PushButton, "修改密码", {85, 188, 70, 14}, usbOnly),
        control(1126, ControlKind::PushButton, "获得管理员权限", {169, 188, 70, 14}),
    };
    return d;
}

// The driver name comes from the profile. The version line appends the KVX_DRIVER_VERSION macro to
// a fixed prefix. The owner-draw slot is 30 by 30, smaller than the bitmap driverPicture()
// produces.
DialogTemplate about(const BuildProfile& profile) {
    DialogTemplate d;
    d.id = kAboutDialog;
    d.caption = "关于";
    d.font = kShellFont;
    d.width = 320;
    d.height = 200;
    d.controls = {
        control(kDriverPictureControl, ControlKind::OwnerDrawButton, "", {15, 15, 30, 30}),
        control(1222, ControlKind::StaticText, std::string(profile.aboutDriverName), {60, 15, 150, 8}),
        control(1224, ControlKind::StaticText, std::string("驱动版本 ") + KVX_DRIVER_VERSION, {60, 50, 150, 8}),
    };
    return d;
}

// The edit is a password box limited to kPasswordTextLimit characters. OK and Cancel are separate
// ids 1531 and 1532.
DialogTemplate administratorLogin() {
    DialogTemplate d;
    d.id = kAdministratorLoginDialog;
    d.caption = "管理员权限认证";
    d.font = kShellFont;
    d.width = 259;
    d.height = 74;
    d.controls = {
        control(kStaticId, ControlKind::StaticText, "请输入密码", {21, 21, 45, 8}),
        control(1530, ControlKind::Edit, "", {73, 18, 151, 14}, G | kPassword, kPasswordTextLimit),
        control(1531, ControlKind::DefaultButton, "确定", {83, 44, 67, 14}),
        control(1532, ControlKind::PushButton, "取消", {174, 44, 67, 14}),
    };
    return d;
}

// All three edits share the password style and limit. build() adds this template only for the USB
// build.
DialogTemplate changePassword() {
    DialogTemplate d;
    d.id = kChangePasswordDialog;
    d.caption = "更改密码";
    d.font = kShellFont;
    d.width = 259;
    d.height = 127;
    d.controls = {
        control(kStaticId, ControlKind::StaticText, "旧密码", {19, 25, 25, 8}),
        control(1533, ControlKind::Edit, "", {79, 22, 142, 14}, G | kPassword, kPasswordTextLimit),
        control(kStaticId, ControlKind::StaticText, "新密码", {19, 45, 25, 8}),
        control(1534, ControlKind::Edit, "", {79, 42, 142, 14}, G | kPassword, kPasswordTextLimit),
        control(kStaticId, ControlKind::StaticText, "请再输入一次", {19, 65, 49, 8}),
        control(1535, ControlKind::Edit, "", {79, 62, 142, 14}, G | kPassword, kPasswordTextLimit),
        control(1536, ControlKind::DefaultButton, "确定", {52, 94, 63, 14}),
        control(1537, ControlKind::PushButton, "取消", {143, 94, 63, 14}),
    };
    return d;
}

// The ids 1291 to 1336 match the editor's Control enum. Each of the size, intensity and angle
// edits is limited to 3 characters and followed by a spin bar whose id is one higher (1302/1303,
// 1308/1309, 1324/1325), which the editor's scroll handling relies on. OK and Cancel use ids 1 and
// 2.
DialogTemplate waterMarkEditor() {
    DialogTemplate d;
    d.id = kWaterMarkEditorDialog;
    d.caption = "Watermark";
    d.font = kShellFont;
    d.width = 290;
    d.height = 265;
    d.controls = {
        control(1291, ControlKind::StaticText, "类型:", {10, 5, 40, 8}),
        control(1292, ControlKind::RadioButton, "文本", {55, 5, 60, 10}),
        control(kStaticId, ControlKind::EtchedLine, "", {5, 18, 280, 1}),
        control(1296, ControlKind::StaticText, "内容:", {10, 25, 40, 8}),
        control(1297, ControlKind::Edit, "", {55, 23, 225, 14}),
        control(1298, ControlKind::StaticText, "字体:", {10, 48, 40, 8}),
        control(1299, ControlKind::StaticText, "Arial", {55, 48, 110, 8}),
        control(1300, ControlKind::PushButton, "&字体设置", {170, 42, 110, 14}),
        control(1301, ControlKind::StaticText, "字体大小:", {10, 71, 40, 8}),
        control(1302, ControlKind::Edit, "", {55, 67, 40, 14}, G, 3),
        control(1303, ControlKind::SpinScrollBar, "", {95, 67, 8, 14}),
        control(1307, ControlKind::StaticText, "亮度:", {10, 94, 40, 8}),
        control(1308, ControlKind::Edit, "", {55, 92, 40, 14}, G, 3),
        control(1309, ControlKind::SpinScrollBar, "", {95, 92, 8, 14}),
        control(1310, ControlKind::GroupBox, "字形", {10, 115, 135, 45}),
        control(1311, ControlKind::CheckBox, "下划线", {20, 128, 60, 10}),
        control(1312, ControlKind::CheckBox, "加粗", {20, 143, 60, 10}),
        control(1313, ControlKind::CheckBox, "斜体", {90, 128, 50, 10}),
        control(1323, ControlKind::StaticText, "旋转:", {10, 178, 35, 8}),
        control(1324, ControlKind::Edit, "", {50, 176, 40, 14}, G, 3),
        control(1325, ControlKind::SpinScrollBar, "", {89, 176, 10, 14}),
        control(1326, ControlKind::StaticText, "度", {105, 178, 35, 8}),
        control(1294, ControlKind::OwnerDrawButton, "", {170, 63, 110, 145}),
        control(1295, ControlKind::CheckBox, "只在第一页打印水印", {172, 213, 100, 10}),
        control(1336, ControlKind::PushButton, "&恢复默认值", {230, 225, 50, 14}),
        control(1, ControlKind::DefaultButton, "&确认", {165, 245, 50, 14}),
        control(2, ControlKind::PushButton, "&取消", {230, 245, 50, 14}),
    };
    return d;
}

// The driver's picture: the printer on a blue tile, drawn larger than the About page shows
// it so that stretching it down keeps it sharp.
std::shared_ptr<const platform::gdi::Dib24> driverPicture() {
    constexpr int kScale = 2;
    constexpr int kMargin = 10;
    // The picture is square: both sides are kPrinterPictureWidth * 2 + 20, so the printer drawn at
    // double size has exactly a 10-pixel margin left and right.
    auto picture = std::make_shared<platform::gdi::Dib24>(kPrinterPictureWidth * kScale + 2 * kMargin,
                                                          kPrinterPictureWidth * kScale + 2 * kMargin);
    for (int y = 0; y < picture->height(); ++y) {
        // From the installer's blue at the top to a darker blue at the bottom.
        const unsigned part = static_cast<unsigned>(y * 255 / picture->height());
        fillRect(*picture, 0, y, picture->width(), 1,
                 platform::gdi::rgb(0x1E - 0x12 * part / 255, 0x4E - 0x2C * part / 255, 0x8C - 0x48 * part / 255));
    }
    // Vertical position centres the doubled printer height, while the horizontal start is the
    // fixed margin that the width already accounts for.
    const int top = (picture->height() - kPrinterPictureHeight * kScale) / 2;
    drawPrinterPicture(*picture, kMargin, top, kScale);
    return picture;
}

// The bitmap goes in first, followed by the dialogs in a fixed order. The change-password template
// exists only in the USB build's resources, so a network build that looks it up gets nothing.
Resources build(const BuildProfile& profile) {
    Resources resources;
    resources.addBitmap(kDriverPictureBitmap, driverPicture());
    resources.addDialog(otherOptions(profile.build));
    resources.addDialog(deviceFunctions(profile.build));
    resources.addDialog(about(profile));
    resources.addDialog(administratorLogin());
    if (profile.build == Build::Usb) resources.addDialog(changePassword());
    resources.addDialog(waterMarkEditor());
    return resources;
}

}  // namespace

// Both statics are initialised on the first call, whichever build is asked for, so both resource
// sets are built then and kept until the process ends. Later calls only pick one of the two.
const Resources& uiResources(const BuildProfile& profile) {
    static const Resources usb = build(usbProfile());
    static const Resources network = build(networkProfile());
    return profile.build == Build::Usb ? usb : network;
}

platform::HINSTANCE moduleHandleFor(const BuildProfile& profile) {
    // The handle is simply the address of the shared Resources object for the profile's build. The
    // const is cast away so that the address can be converted to the handle type.
    return const_cast<Resources*>(&uiResources(profile));
}

}  // namespace kvx::settings_ui
