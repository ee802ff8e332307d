/*
 * Renders Dialog models as Qt widgets and sends what a person does back to them. Each shown dialog
 * or sheet page gets a View in Impl::views, keyed by the Dialog's address, which holds its window
 * or page container, one widget per control in control order, and its Qt timers. build and
 * buildPage create a View, and every entry point erases it before the Dialog it points at is
 * destroyed. Changes flow back through changed(), the Host callback, which updates the matching
 * widget, caption, timers or background and closes the window when the dialog ends. The
 * constructor must run before any window is built: it creates the application object when there is
 * none and installs the font substitutions and style that every window uses.
 */
#include "platform/ui/qt/qt_ui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QDialog>
#include <QFont>
#include <algorithm>
#include <cstdlib>
#include <QFontInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <map>
#include <vector>

#include "platform/ui/dialog_units.h"
#include "platform/ui/qt/qt_controls.h"
#include "platform/ui/qt/qt_sheet.h"

namespace kvx::platform::ui::qt {

namespace {

// Converts with the view's explicit length, so the text need not be NUL-terminated.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Declared faces and the installed faces that draw them, best first.
void substituteFaces() {
    const QStringList cjk{QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                          QStringLiteral("WenQuanYi Zen Hei")};
    const QStringList latin{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    // QFont substitutions are process-wide, so every window built after the constructor resolves
    // these declared names through the lists above; both spellings of the CJK face map to the same
    // list.
    QFont::insertSubstitutions(QStringLiteral("宋体"), cjk);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), cjk);
    QFont::insertSubstitutions(QStringLiteral("MS Shell Dlg"), latin);
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), latin);
}

// Sizes the font in pixels from fontPixelHeight rather than in points, so text height follows the
// declared font and not the screen's resolution.
QFont dialogFont(const FontSpec& declared) {
    QFont font(qs(declared.face));
    font.setPixelSize(fontPixelHeight(declared));
    return font;
}

// A button's "&" is the letter after it underlined, as the platform draws it, whatever the
// desktop's theme says about keyboard cues: the programs' captions ("继续打印&t") rely on it.
class MnemonicStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        // Forcing this hint on makes the proxy underline the letter after '&' whatever the base
        // style would answer; every other hint is left to the base style.
        if (hint == SH_UnderlineShortcut) return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// The dialog window: closing it and Escape are messages to the procedure, which decides.
class DialogWindow final : public QDialog {
public:
    // Keeps a reference to its Dialog, so the Dialog must outlive the window; each caller erases
    // the view, and with it the window, before its Dialog goes.
    DialogWindow(Dialog& model, QWidget* parent) : QDialog(parent), model_(model) {}

    // Set only by openModeless.
    void hideWhenMinimised() { hideWhenMinimised_ = true; }

    // Escape and any other reject do not close the window: they reach the procedure as a Cancel
    // button click, and the window closes only when the dialog ends and changed() calls done().
    // Once the dialog has ended, rejects are ignored.
    void reject() override {
        if (!model_.ended()) model_.send(Message::command(IDCANCEL, BN_CLICKED));
    }

protected:
    void changeEvent(QEvent* event) override {
        QDialog::changeEvent(event);
        // Restores the state before hiding, so that showing the window again brings it back normal
        // rather than minimised.
        if (hideWhenMinimised_ && event->type() == QEvent::WindowStateChange && isMinimized()) {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            hide();
        }
    }

    void closeEvent(QCloseEvent* event) override {
        // A close from the title bar becomes the model's close, and the window stays until the
        // procedure ends the dialog; only a close after the end reaches QDialog.
        if (!model_.ended()) {
            event->ignore();
            model_.close();
            return;
        }
        QDialog::closeEvent(event);
    }

private:
    Dialog& model_;
    bool hideWhenMinimised_ = false;
};

// One shown dialog or sheet page: a dialog has a window and no page, and a sheet page has a page
// and no window.
struct View {
    std::unique_ptr<DialogWindow> window;
    QWidget* page = nullptr;  // a sheet's page: no window of its own
    std::vector<QWidget*> widgets;  // by control index
    // Running Qt timers keyed by the dialog's timer id; syncTimers keeps the keys equal to those
    // in dialog.timers().
    std::map<int, std::unique_ptr<QTimer>> timers;
};

}  // namespace

struct QtUi::Impl {
    const Resources& resources;
    // QApplication keeps references to argc and argv, so they, and the strings argv points into,
    // live in Impl as long as the application.
    int argc = 0;
    std::vector<std::string> arguments;
    std::vector<char*> argv;
    // Members are destroyed in reverse order, so every widget in views and modeless is gone before
    // the application object; this is null when the process already had an application.
    std::unique_ptr<QApplication> application;
    // Modeless dialogs outlive their views (declared first, destroyed last).
    std::vector<std::unique_ptr<Dialog>> modeless;
    // An entry must be erased before its Dialog is destroyed, since both the key and the View's
    // callbacks point at that Dialog.
    std::map<const Dialog*, View> views;
    std::function<void(Dialog&)> endedHandler;

    explicit Impl(const Resources& r) : resources(r) {}

    // Gives nullptr for no dialog, for a dialog without a view, and for a sheet page, whose View
    // has no window.
    QWidget* windowOf(Dialog* dialog) {
        if (!dialog) return nullptr;
        auto it = views.find(dialog);
        return it == views.end() ? nullptr : it->second.window.get();
    }

    // Builds the controls of sheet page `dialog` inside `container`.
    void buildPage(Dialog& dialog, QWidget* container) {
        // operator[] creates the page's entry; runSheet and renderSheetPng erase it once the sheet
        // window is done.
        View& view = views[&dialog];
        view.page = container;
        container->setFont(dialogFont(dialog.layout().font));
        paintBackground(dialog, container);
        // Base units come from the declared font, not from the face Qt matched, so positions
        // follow the dialog units whichever face draws the text.
        BaseUnits units = baseUnitsFor(dialog.layout().font);
        // Widgets are appended in control order, so view.widgets[i] belongs to
        // dialog.controls()[i], which changed() relies on.
        for (std::size_t i = 0; i < dialog.controls().size(); ++i) {
            view.widgets.push_back(createControl(dialog, i, container, units));
        }
    }

    static void paintBackground(const Dialog& dialog, QWidget* widget) {
        // Without a declared background, the widget keeps the style's palette.
        if (!widget || !dialog.background()) return;
        QPalette palette = widget->palette();
        const gdi::COLORREF color = *dialog.background();
        palette.setColor(QPalette::Window, QColor(gdi::redOf(color), gdi::greenOf(color), gdi::blueOf(color)));
        widget->setPalette(palette);
        // A plain QWidget page fills its Window colour only with auto-fill on.
        widget->setAutoFillBackground(true);
    }

    View& build(Dialog& dialog) {
        View& view = views[&dialog];
        // If this renderer shows the owner, the owner's window becomes the Qt parent; otherwise
        // the window has no parent.
        view.window = std::make_unique<DialogWindow>(dialog, windowOf(dialog.owner()));
        QDialog* window = view.window.get();
        window->setWindowTitle(qs(dialog.caption()));
        window->setWindowIcon(window->style()->standardIcon(QStyle::SP_ComputerIcon));
        window->setFont(dialogFont(dialog.layout().font));
        PixelRect client = clientPixels(dialog.layout());
        // The client size comes from the template in pixels and is fixed, since the controls sit
        // at absolute positions.
        window->setFixedSize(client.width, client.height);
        window->setContextMenuPolicy(Qt::CustomContextMenu);
        // The platform's system menu has no place on this desktop; its entries open on a
        // right click on the dialog.
        QObject::connect(window, &QWidget::customContextMenuRequested, window, [&dialog, window](const QPoint& at) {
            // The menu is read from systemMenu() at each right click, so later changes need no
            // update; with no entries, nothing opens.
            if (dialog.systemMenu().empty()) return;
            QMenu menu(window);
            for (const auto& item : dialog.systemMenu()) {
                // The command is copied per item, so each action sends its own command after the
                // loop moves on.
                int command = item.command;
                menu.addAction(qs(item.text), window, [&dialog, command] { dialog.chooseSystemMenu(command); });
            }
            menu.exec(window->mapToGlobal(at));
        });
        BaseUnits units = baseUnitsFor(dialog.layout().font);
        // Same ordering rule as buildPage: widget i belongs to control i.
        for (std::size_t i = 0; i < dialog.controls().size(); ++i) {
            view.widgets.push_back(createControl(dialog, i, window, units));
        }
        return view;
    }

    void syncTimers(Dialog& dialog, View& view) {
        // First drops the Qt timers whose id the dialog no longer has, then creates the missing
        // ones and restarts the rest at the dialog's interval. Example: a view holding {2, 3} and
        // a dialog holding {1: 100 ms, 2: 500 ms} ends with 1 new at 100 ms, 2 restarted at 500 ms
        // and 3 destroyed.
        std::erase_if(view.timers, [&](const auto& entry) { return dialog.timers().count(entry.first) == 0; });
        for (const auto& [id, interval] : dialog.timers()) {
            auto& timer = view.timers[id];
            if (!timer) {
                timer = std::make_unique<QTimer>();
                int timerId = id;
                // Each timeout reaches the Dialog as deliverTimer with its own id.
                QObject::connect(timer.get(), &QTimer::timeout, [&dialog, timerId] { dialog.deliverTimer(timerId); });
            }
            // Calling start on a running QTimer restarts it, so each Timers change begins every
            // period again from now.
            timer->start(static_cast<int>(interval.count()));
        }
    }
};

QtUi::QtUi(const Resources& resources, QtOptions options) : impl_(std::make_unique<Impl>(resources)) {
    // An existing application object is reused as it is; application stays null and no arguments
    // are built.
    if (!QApplication::instance()) {
        impl_->arguments.push_back(options.programName);
        if (options.offscreen) {
            impl_->arguments.push_back("-platform");
            impl_->arguments.push_back("offscreen");
        }
        for (auto& argument : impl_->arguments) impl_->argv.push_back(argument.data());
        // argv ends with a null entry after its argc arguments, as C argument vectors do.
        impl_->argv.push_back(nullptr);
        impl_->argc = static_cast<int>(impl_->arguments.size());
        impl_->application = std::make_unique<QApplication>(impl_->argc, impl_->argv.data());
    }
    substituteFaces();
    // Without the classic style, the desktop's own style and palette stay and mnemonic underlining
    // is not forced.
    if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows"))) {
        QApplication::setPalette(classic->standardPalette());
        QApplication::setStyle(new MnemonicStyle(classic));
    }
}

QtUi::~QtUi() = default;

const Resources& QtUi::resources() const { return impl_->resources; }

int QtUi::runModal(int templateId, DialogProcedure& procedure, Dialog* owner) {
    return runModal(impl_->resources, templateId, procedure, owner);
}

int QtUi::runModal(const Resources& module, int templateId, DialogProcedure& procedure, Dialog* owner) {
    const DialogTemplate* layout = module.dialog(templateId);
    // Gives -1 for a template this module lacks; no dialog is built.
    if (!layout) return -1;
    return runModal(*layout, procedure, owner);
}

int QtUi::runModal(const DialogTemplate& layout, DialogProcedure& procedure, Dialog* owner) {
    // The Dialog lives on this frame, so the view is erased before the return destroys it.
    Dialog dialog(layout, procedure, *this, owner);
    // The view is built before initialize, so the changes the procedure makes while initialising
    // reach the widgets through changed().
    View& view = impl_->build(dialog);
    dialog.initialize();
    // A procedure that ends the dialog during initialisation never shows it; otherwise exec
    // returns once changed() sees the end and calls done().
    if (!dialog.ended()) view.window->exec();
    impl_->views.erase(&dialog);
    return dialog.result();
}

bool QtUi::renderPng(int templateId, DialogProcedure& procedure, const std::string& path) {
    const DialogTemplate* layout = impl_->resources.dialog(templateId);
    if (!layout) return false;
    Dialog dialog(*layout, procedure, *this);
    View& view = impl_->build(dialog);
    dialog.initialize();
    // grab needs the window shown; it is hidden again at once, and nothing waits on a person.
    view.window->show();
    QPixmap image = view.window->grab();
    view.window->hide();
    bool saved = image.save(QString::fromStdString(path), "PNG");
    impl_->views.erase(&dialog);
    return saved;
}

bool QtUi::drawPng(Dialog& dialog, const std::string& path) {
    // No initialize here: the dialog is drawn as it already stands, even when another host runs
    // it, and the view lasts only for the grab.
    View& view = impl_->build(dialog);
    view.window->show();
    QPixmap image = view.window->grab();
    view.window->hide();
    impl_->views.erase(&dialog);
    return image.save(QString::fromStdString(path), "PNG");
}

Dialog* QtUi::openModeless(int templateId, DialogProcedure& procedure) {
    const DialogTemplate* layout = impl_->resources.dialog(templateId);
    if (!layout) return nullptr;
    // modeless owns the Dialog for the renderer's lifetime, and its view stays in views as well.
    impl_->modeless.push_back(std::make_unique<Dialog>(*layout, procedure, *this));
    Dialog& dialog = *impl_->modeless.back();
    View& view = impl_->build(dialog);
    view.window->setModal(false);
    view.window->hideWhenMinimised();
    dialog.initialize();
    return &dialog;
}

QWidget* QtUi::windowOf(const Dialog& dialog) const {
    auto it = impl_->views.find(&dialog);
    return it == impl_->views.end() ? nullptr : it->second.window.get();
}

bool QtUi::grabPng(const Dialog& dialog, const std::string& path) {
    QWidget* window = windowOf(dialog);
    if (!window) return false;
    bool wasVisible = window->isVisible();
    // A hidden window is shown only for the grab and hidden again, so its visibility ends as it
    // began.
    if (!wasVisible) window->show();
    QPixmap image = window->grab();
    if (!wasVisible) window->hide();
    return image.save(QString::fromStdString(path), "PNG");
}

void QtUi::setEndedHandler(std::function<void(Dialog&)> handler) { impl_->endedHandler = std::move(handler); }

int QtUi::runSheet(PropertySheet& sheet) {
    // The sheet window asks for each page's controls through buildPage, so its pages get Views
    // with a page but no window.
    SheetWindow window(sheet, nullptr, [this](Dialog& dialog, QWidget* container) {
        impl_->buildPage(dialog, container);
    });
    sheet.open();
    window.showPage(sheet.active());
    window.exec();
    // A sheet left without OK or Cancel, as when its window is closed, is cancelled before its
    // page views go.
    if (!sheet.closed()) sheet.cancel();
    for (int i = 0; i < sheet.pageCount(); ++i) {
        if (Dialog* page = sheet.dialog(i)) impl_->views.erase(page);
    }
    // A sheet without a result answers 0.
    return sheet.result().value_or(0);
}

bool QtUi::renderSheetPng(PropertySheet& sheet, int page, const std::string& path, int treeItem) {
    SheetWindow window(sheet, nullptr, [this](Dialog& dialog, QWidget* container) {
        impl_->buildPage(dialog, container);
    });
    // A sheet not yet open is opened on the requested page; an open one is only switched to that
    // page.
    if (sheet.active() < 0) sheet.open(page);
    sheet.activate(page);
    window.showPage(page);
    // A negative treeItem leaves the tree page's choice as it is.
    if (treeItem >= 0) window.chooseTreeItem(page, treeItem);
    window.show();
    QPixmap image = window.grab();
    window.hide();
    for (int i = 0; i < sheet.pageCount(); ++i) {
        if (Dialog* p = sheet.dialog(i)) impl_->views.erase(p);
    }
    return image.save(QString::fromStdString(path), "PNG");
}

std::string QtUi::resolvedFamily(const FontSpec& font) const {
    // QFontInfo reports the face Qt actually matched after the substitutions the constructor
    // installed.
    return QFontInfo(dialogFont(font)).family().toStdString();
}

int QtUi::messageBox(Dialog* owner, const MessageBoxRequest& request) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (request.icon) {
        case MessageBoxIcon::None: break;
        case MessageBoxIcon::Error: icon = QMessageBox::Critical; break;
        case MessageBoxIcon::Warning: icon = QMessageBox::Warning; break;
        case MessageBoxIcon::Information: icon = QMessageBox::Information; break;
        case MessageBoxIcon::Question: icon = QMessageBox::Question; break;
    }
    // NoButton starts the box empty; add() then gives each button its caption, role and the id it
    // answers. The owner's window, if any, parents the box.
    QMessageBox box(icon, qs(request.caption), qs(request.text), QMessageBox::NoButton, impl_->windowOf(owner));
    std::vector<std::pair<QAbstractButton*, int>> answers;
    auto add = [&](const char* text, QMessageBox::ButtonRole role, int answer) {
        answers.emplace_back(box.addButton(QString::fromUtf8(text), role), answer);
    };
    switch (request.buttons) {
        case MessageBoxButtons::Ok: add("确定", QMessageBox::AcceptRole, IDOK); break;
        case MessageBoxButtons::OkCancel:
            add("确定", QMessageBox::AcceptRole, IDOK);
            add("取消", QMessageBox::RejectRole, IDCANCEL);
            break;
        case MessageBoxButtons::YesNo:
            add("是(&Y)", QMessageBox::YesRole, IDYES);
            add("否(&N)", QMessageBox::NoRole, IDNO);
            break;
        case MessageBoxButtons::YesNoCancel:
            add("是(&Y)", QMessageBox::YesRole, IDYES);
            add("否(&N)", QMessageBox::NoRole, IDNO);
            add("取消", QMessageBox::RejectRole, IDCANCEL);
            break;
        case MessageBoxButtons::RetryCancel:
            add("重试(&R)", QMessageBox::AcceptRole, IDRETRY);
            add("取消", QMessageBox::RejectRole, IDCANCEL);
            break;
    }
    // The first button added is the default: OK, Yes or Retry.
    box.setDefaultButton(static_cast<QPushButton*>(answers.front().first));
    // Escape answers as the platform does: Cancel where there is one, else the only button.
    box.setEscapeButton(answers.size() == 2 && request.buttons == MessageBoxButtons::YesNo ? nullptr
                                                                                          : answers.back().first);
    // Traced through the rule above: YesNoCancel and RetryCancel get Cancel as the escape button,
    // Ok gets its only button, and YesNo gets none.
    box.exec();
    // The clicked button maps back to its id; a box closed without a matched click answers IDOK
    // for an Ok box and IDCANCEL otherwise.
    for (const auto& [button, answer] : answers) {
        if (box.clickedButton() == button) return answer;
    }
    return request.buttons == MessageBoxButtons::Ok ? IDOK : IDCANCEL;
}

void QtUi::changed(Dialog& dialog, const Change& change) {
    auto it = impl_->views.find(&dialog);
    // Dialogs this renderer has no view for, such as one passed to drawPng after the grab, are
    // ignored.
    if (it == impl_->views.end()) return;
    View& view = it->second;
    switch (change.kind) {
        case ChangeKind::Control:
            for (std::size_t i = 0; i < view.widgets.size(); ++i) {
                // Only the first control with a matching id is updated; an id that matches no
                // control changes nothing.
                if (dialog.controls()[i].layout.id == change.id) {
                    applyControl(view.widgets[i], dialog.controls()[i], &impl_->resources);
                    break;
                }
            }
            break;
        case ChangeKind::Caption:
            if (view.window) view.window->setWindowTitle(qs(dialog.caption()));
            break;
        case ChangeKind::Timers: impl_->syncTimers(dialog, view); break;
        case ChangeKind::Redraw:
            // A dialog repaints its window and a sheet page its container.
            Impl::paintBackground(dialog, view.window ? view.window.get() : view.page);
            if (view.window) view.window->update();
            if (view.page) view.page->update();
            break;
        // Nothing to do: the right-click menu reads systemMenu() each time it opens.
        case ChangeKind::SystemMenu: break;
        case ChangeKind::Ended:
            // Timers stop first so that none fires into an ended dialog; done() then ends a modal
            // window's exec with the dialog's result.
            view.timers.clear();
            if (view.window) view.window->done(dialog.result());
            // The handler hears of every ended dialog that has a view, modal or modeless.
            if (impl_->endedHandler) impl_->endedHandler(dialog);
            break;
    }
}

}  // namespace kvx::platform::ui::qt
