// The Qt 6 Widgets renderer of the dialog runtime: shows dialogs and message boxes to a
// person. Controls sit at their dialog-unit positions through the fixed base units of the
// declared font (dialog_units.h); the declared faces are drawn with installed ones ("宋体"
// with a CJK face such as WenQuanYi Micro Hei, "MS Shell Dlg" with Liberation Sans) in the
// classic Windows style. Everything a person does goes back to the Dialog as its click,
// type, choose ... calls, so procedures behave as they do headless.
//
// With `offscreen` the renderer needs no display (Qt's offscreen platform), which is how
// tests and image exports run it.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QWidget;

#include "platform/ui/dialog.h"
#include "platform/ui/property_sheet.h"

namespace kvx::platform::ui::qt {

struct QtOptions {
    bool offscreen = false;
    std::string programName = "kvx520";
};

class QtUi final : public Host {
public:
    // Starts Qt's application object unless the process already has one.
    explicit QtUi(const Resources& resources, QtOptions options = {});
    ~QtUi() override;
    QtUi(const QtUi&) = delete;
    QtUi& operator=(const QtUi&) = delete;

    // Builds dialog `templateId`, initialises it through `procedure` and writes its client
    // area as drawn into the PNG file `path`, without waiting for a person. False when
    // there is no such template or the file cannot be written.
    bool renderPng(int templateId, DialogProcedure& procedure, const std::string& path);

    // Writes `dialog` as it stands now (a dialog of any host, such as a headless one a
    // script works) into the PNG file `path`; owner-drawn controls are painted by its
    // procedure. False when the file cannot be written.
    bool drawPng(Dialog& dialog, const std::string& path);

    // A window that is not modal: built, initialised and left hidden; it lives until the
    // renderer goes. Minimising it hides it. nullptr without such a template.
    Dialog* openModeless(int templateId, DialogProcedure& procedure);
    // The window of a dialog this renderer shows, or nullptr.
    QWidget* windowOf(const Dialog& dialog) const;
    // Writes the client area of a shown or hidden modeless window, as drawn now, into the
    // PNG file `path`.
    bool grabPng(const Dialog& dialog, const std::string& path);
    // Called when a modeless window ends.
    void setEndedHandler(std::function<void(Dialog&)> handler);
    // Shows `sheet` as a window: a tab per page, the tree pages as a tree view with the
    // chosen item's values below it, and OK, Cancel and Apply. Returns once the sheet is
    // closed; its result is the sheet's (1 after OK, 0 after Cancel or closing the window).
    int runSheet(PropertySheet& sheet);
    // Draws `sheet` with page `page` in front (and, on a tree page, item `treeItem` chosen)
    // into the PNG file `path`, without waiting for a person.
    bool renderSheetPng(PropertySheet& sheet, int page, const std::string& path, int treeItem = -1);

    // The installed font family the renderer draws the declared `font` with.
    std::string resolvedFamily(const FontSpec& font) const;

    const Resources& resources() const override;
    int runModal(int templateId, DialogProcedure& procedure, Dialog* owner) override;
    int runModal(const Resources& module, int templateId, DialogProcedure& procedure, Dialog* owner) override;
    int runModal(const DialogTemplate& layout, DialogProcedure& procedure, Dialog* owner) override;
    int messageBox(Dialog* owner, const MessageBoxRequest& request) override;
    void changed(Dialog& dialog, const Change& change) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kvx::platform::ui::qt
