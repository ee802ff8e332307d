// A sample dialog with one control of every kind, and a procedure that records what it
// hears and lets a test decide what it handles.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/headless.h"

namespace kvx::platform::ui::testing {

// Holds the template ids kSample and kNested and the control ids inside them. The OK and Cancel
// controls use IDOK and IDCANCEL instead.
enum SampleIds : int {
    kSample = 300,
    kNested = 301,
    kButton = 10,
    kCheck = 11,
    kRadioA1 = 12,
    kRadioA2 = 13,
    kRadioB1 = 14,
    kRadioB2 = 15,
    kLabel = 16,
    kName = 17,      // edit, limit 4
    kSecret = 18,    // edit, password style
    kCombo = 19,
    kList = 20,
    kAddress = 21,
    kProgress = 22,
    kSpin = 23,
    kOwnerDrawn = 24,
    kHiddenButton = 25,
    kDisabledButton = 26,
};

// Every control gets the same rectangle; only the id, kind, text, style bits and text limit vary.
// A limit of 0 is the default.
inline ControlTemplate make(int id, ControlKind kind, std::string text, unsigned style = 0, int limit = 0) {
    ControlTemplate c;
    c.id = id;
    c.kind = kind;
    c.text = std::move(text);
    c.rect = {7, 7, 50, 14};
    c.style = style;
    c.textLimit = limit;
    return c;
}

inline Resources sampleResources() {
    DialogTemplate d;
    d.id = kSample;
    d.caption = "样例";
    d.font = {"宋体", 10};
    d.width = 200;
    d.height = 150;
    // kGroupStart on A1 and B1 begins two radio groups, A1–A2 and B1–B2. kName has a text limit of
    // 4, which the Qt test uses to find its widget.
    d.controls = {
        make(kButton, ControlKind::PushButton, "按钮"),
        make(kCheck, ControlKind::CheckBox, "选项"),
        make(kRadioA1, ControlKind::RadioButton, "A1", kGroupStart),
        make(kRadioA2, ControlKind::RadioButton, "A2"),
        make(kRadioB1, ControlKind::RadioButton, "B1", kGroupStart),
        make(kRadioB2, ControlKind::RadioButton, "B2"),
        make(kLabel, ControlKind::StaticText, "标签"),
        make(kName, ControlKind::Edit, "", 0, 4),
        make(kSecret, ControlKind::Edit, "", ::kvx::platform::ui::kPassword),
        make(kCombo, ControlKind::DropDownList, ""),
        make(kList, ControlKind::ListBox, ""),
        make(kAddress, ControlKind::IpAddress, "10.0.0.1"),
        make(kProgress, ControlKind::ProgressBar, ""),
        make(kSpin, ControlKind::SpinScrollBar, ""),
        make(kOwnerDrawn, ControlKind::OwnerDrawButton, ""),
        make(kHiddenButton, ControlKind::PushButton, "隐藏", kHidden),
        make(kDisabledButton, ControlKind::PushButton, "禁用", kDisabled),
        make(IDOK, ControlKind::DefaultButton, "确定"),
        make(IDCANCEL, ControlKind::PushButton, "取消"),
    };
    Resources resources;
    resources.addDialog(d);

    // A smaller second template for nested modal tests. Its label text differs, so a test can tell
    // which template was shown.
    DialogTemplate nested;
    nested.id = kNested;
    nested.caption = "内层";
    nested.font = {"宋体", 9};
    nested.width = 100;
    nested.height = 50;
    nested.controls = {make(kLabel, ControlKind::StaticText, "内层文字"), make(IDOK, ControlKind::DefaultButton, "确定")};
    resources.addDialog(nested);
    // String 7 is the only string resource; other ids load as empty.
    resources.addString(7, "字符串");
    return resources;
}

// Records every message; `handler` (when set) decides what is handled.
class Recorder final : public DialogProcedure {
public:
    std::function<bool(Dialog&, const Message&)> handler;
    std::vector<Message> heard;

    bool onMessage(Dialog& dialog, const Message& message) override {
        heard.push_back(message);
        // Every message is recorded before the handler runs, even if the handler then throws. With
        // no handler set, nothing is handled.
        return handler ? handler(dialog, message) : false;
    }

    // -100 is a wildcard for id and code, so count(kind) counts every message of that kind. A real
    // id or code of -100 cannot be counted on its own.
    int count(MessageKind kind, int id = -100, int code = -100) const {
        int n = 0;
        for (const auto& m : heard) {
            if (m.kind == kind && (id == -100 || m.id == id) && (code == -100 || m.code == code)) ++n;
        }
        return n;
    }
};

class SampleDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT in SetUp stops the test before its body runs if the sample template fails to
        // open.
        dialog = ui.open(kSample, procedure);
        ASSERT_NE(dialog, nullptr);
    }

    // These are declared in construction order: ui uses resources, and dialog is set in SetUp from
    // ui and procedure.
    Resources resources = sampleResources();
    HeadlessUi ui{resources};
    Recorder procedure;
    Dialog* dialog = nullptr;
};

}  // namespace kvx::platform::ui::testing
