/*
 * Builds the dialog templates and strings in memory: the network panel (102), the about box (100)
 * and the About menu string (101). The control ids are the ipset.h constants that CnetpanelDlg
 * drives. The current-value texts, labels, entry fields and Save button start disabled, matching
 * the state after a failed query; only a successful Find enables them.
 */
#include "ipset/ipset.h"

namespace kvx::ipset {

namespace {

using platform::ui::ControlKind;
using platform::ui::ControlTemplate;
using platform::ui::DialogTemplate;
using platform::ui::kDisabled;
using platform::ui::kHidden;
using platform::ui::kStaticId;

// The rect is stored as origin plus size. A style of 0 means neither kDisabled nor kHidden.
ControlTemplate control(int id, ControlKind kind, std::string text, int x, int y, int width, int height,
                        unsigned style = 0) {
    ControlTemplate c;
    c.id = id;
    c.kind = kind;
    c.text = std::move(text);
    c.rect = {x, y, width, height};
    c.style = style;
    return c;
}

DialogTemplate netPanel() {
    DialogTemplate d;
    d.id = IDD_NETPANEL_DIALOG;
    // Font size and box size here define the panel layout; every coordinate in the control list
    // below is measured against them.
    d.caption = "Duorexa Net参数设置(KVX520DL)";
    d.font = {"宋体", 10};
    d.width = 351;
    d.height = 213;
    // The controls form three bands: the Find group with the current values, the entry fields with
    // Save, and the driver address group. Close is the only visible way out, because IDOK is
    // hidden.
    d.controls = {
        control(IDC_MESSAGE, ControlKind::StaticText, "欢迎使用Duorexa NetKVX520DL", 10, 8, 331, 12),

        control(kStaticId, ControlKind::GroupBox, "查找设备", 7, 24, 337, 58),
        control(IDC_FIND, ControlKind::PushButton, "查找设备", 16, 44, 76, 18),
        control(IDC_CURRENT_ADDRESS, ControlKind::StaticText, "当前IP地址：", 110, 38, 226, 11, kDisabled),
        control(IDC_CURRENT_MASK, ControlKind::StaticText, "当前子网掩码：", 110, 52, 226, 11, kDisabled),
        control(IDC_CURRENT_GATEWAY, ControlKind::StaticText, "当前默认网关：", 110, 66, 226, 11, kDisabled),

        control(IDC_LABEL_ADDRESS, ControlKind::StaticText, "IP地址：", 16, 94, 60, 11, kDisabled),
        control(IDC_NEW_ADDRESS, ControlKind::IpAddress, "", 80, 92, 110, 14, kDisabled),
        control(IDC_LABEL_MASK, ControlKind::StaticText, "子网掩码：", 16, 112, 60, 11, kDisabled),
        control(IDC_NEW_MASK, ControlKind::IpAddress, "", 80, 110, 110, 14, kDisabled),
        control(IDC_LABEL_GATEWAY, ControlKind::StaticText, "默认网关：", 16, 130, 60, 11, kDisabled),
        control(IDC_NEW_GATEWAY, ControlKind::IpAddress, "", 80, 128, 110, 14, kDisabled),
        control(IDC_SAVE, ControlKind::PushButton, "保存网络参数设置", 210, 109, 110, 18, kDisabled),

        control(kStaticId, ControlKind::GroupBox, "本地驱动IP", 7, 150, 337, 32),
        control(IDC_DRIVER_LABEL, ControlKind::StaticText, "IP地址", 16, 165, 60, 11),
        control(IDC_DRIVER_ADDRESS, ControlKind::IpAddress, "", 80, 163, 110, 14),
        control(IDC_QUERY_LOCAL, ControlKind::PushButton, "查询本地IP", 210, 161, 110, 18, kHidden),

        control(platform::ui::IDOK, ControlKind::DefaultButton, "确定", 222, 190, 56, 17, kHidden),
        control(platform::ui::IDCANCEL, ControlKind::PushButton, "关闭", 288, 190, 56, 17),
    };
    return d;
}

DialogTemplate aboutBox() {
    DialogTemplate d;
    d.id = IDD_ABOUTBOX;
    d.caption = "关于 Duorexa Net网络参数设置";
    d.font = {"宋体", 9};
    d.width = 235;
    d.height = 55;
    // The picture shows image IDR_MAINFRAME instead of a text.
    ControlTemplate icon = control(kStaticId, ControlKind::Picture, "", 11, 17, 21, 21);
    icon.imageId = IDR_MAINFRAME;
    d.controls = {
        icon,
        control(kStaticId, ControlKind::StaticText, "Duorexa Net参数设置，1.0.1", 40, 10, 130, 10),
        control(platform::ui::IDOK, ControlKind::DefaultButton, "确定", 178, 7, 50, 16),
    };
    return d;
}

}  // namespace

platform::ui::Resources makeResources() {
    platform::ui::Resources resources;
    resources.addDialog(netPanel());
    resources.addDialog(aboutBox());
    // onMessage loads this string at InitDialog; if it is removed, the About entry is not added to
    // the system menu.
    resources.addString(IDS_ABOUTBOX, "关于 Duorexa Net参数设置(&A)...");
    return resources;
}

}  // namespace kvx::ipset
