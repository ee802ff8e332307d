/*
 * Builds the Qt window of a PropertySheet and the view of its tree pages. SheetWindow makes one
 * fixed-size container per page, fills dialog pages through the builder once the sheet reports
 * them created, and forwards button clicks and tab changes to the sheet. The sheet calls back
 * through onChanged, onPageCreated and onWizardButtons to update the buttons and the shown page.
 * TreePageView reads rows from its TreePage, edits them through choose, setNumber and
 * checkExtended, and rebuilds itself after each change the page accepts. The destructor clears the
 * three callbacks because they capture the window.
 */
#include "platform/ui/qt/qt_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/ui/dialog_units.h"

namespace kvx::platform::ui::qt {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Font given to the sheet window and to clientPixels, so page sizes in dialog units convert with
// the sheet's own font.
const FontSpec kSheetFont{"MS Shell Dlg", 8};

}  // namespace

// A tree of options: rows "name: value" under one root, and the chosen row's values below.
class TreePageView final : public QWidget {
public:
    // The box holds all three editors; showChosen shows only the ones the chosen row's kind uses.
    TreePageView(TreePage& page, QWidget* parent) : QWidget(parent), page_(page) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        tree_ = new QTreeWidget(this);
        tree_->setHeaderHidden(true);
        tree_->setRootIsDecorated(true);
        layout->addWidget(tree_, 1);
        box_ = new QGroupBox(this);
        auto* boxLayout = new QHBoxLayout(box_);
        choices_ = new QComboBox(box_);
        number_ = new QSpinBox(box_);
        extended_ = new QCheckBox(box_);
        boxLayout->addWidget(choices_, 1);
        boxLayout->addWidget(number_, 1);
        boxLayout->addWidget(extended_);
        boxLayout->addStretch();
        layout->addWidget(box_);
        QObject::connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { showChosen(); });
        QObject::connect(choices_, &QComboBox::activated, this, [this](int index) {
            // item_ below 0 means the root or nothing is chosen; the page's return value says
            // whether the rows changed and need rebuilding.
            if (item_ >= 0 && page_.choose(item_, index)) refresh();
        });
        // The box also finishes editing when it loses the focus (another tab, another
        // window): only a number that differs from the item's is a change.
        QObject::connect(number_, &QSpinBox::editingFinished, this, [this] {
            const TreeRow* row = chosenRow();
            // Without this check, leaving the box after merely showing a row would write its
            // unchanged value back to the page.
            if (row == nullptr || row->kind != TreeRow::Kind::Number || number_->value() == row->selection) return;
            if (page_.setNumber(item_, number_->value())) refresh();
        });
        QObject::connect(extended_, &QCheckBox::clicked, this, [this](bool checked) {
            if (item_ >= 0 && page_.checkExtended(item_, checked)) refresh();
        });
        refresh();
    }

    // Rebuilds the rows from the model, keeping the chosen item.
    void refresh() {
        // Tree items are all deleted by clear(), so the chosen item is remembered by its number
        // and found again among the new rows.
        const int keep = item_;
        // Blocking the tree keeps clear() and the additions from firing currentItemChanged into
        // showChosen while rows_ is half rebuilt; showChosen runs once at the end instead.
        QSignalBlocker block(tree_);
        tree_->clear();
        auto* root = new QTreeWidgetItem(tree_, QStringList(QStringLiteral("文档选项")));
        // The root stores -1, the same value item_ holds when nothing is chosen.
        root->setData(0, Qt::UserRole, -1);
        rows_ = page_.rows();
        QTreeWidgetItem* chosen = nullptr;
        for (const auto& row : rows_) {
            QString text = qs(row.name);
            if (row.kind != TreeRow::Kind::Header) text += QStringLiteral(": ") + qs(row.value);
            auto* item = new QTreeWidgetItem(root, QStringList(text));
            item->setData(0, Qt::UserRole, row.item);
            item->setDisabled(!row.enabled);
            // When no new row has the kept item, the root becomes current below, and the value box
            // is hidden.
            if (row.item == keep) chosen = item;
        }
        tree_->expandAll();
        tree_->setCurrentItem(chosen != nullptr ? chosen : root);
        item_ = keep;
        showChosen();
    }

    void choose(int item) {
        // Walks every item, the root included; the first whose stored number matches becomes
        // current, and currentItemChanged then runs showChosen. An unknown item leaves the choice
        // unchanged.
        for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
            if ((*it)->data(0, Qt::UserRole).toInt() == item) {
                tree_->setCurrentItem(*it);
                return;
            }
        }
    }

private:
    const TreeRow* chosenRow() const {
        for (const auto& row : rows_) {
            if (row.item == item_) return &row;
        }
        return nullptr;
    }

    void showChosen() {
        QTreeWidgetItem* current = tree_->currentItem();
        item_ = current != nullptr ? current->data(0, Qt::UserRole).toInt() : -1;
        const TreeRow* row = nullptr;
        for (const auto& r : rows_) {
            if (r.item == item_) row = &r;
        }
        // Headers and the root have no values to edit, so the box is hidden for them.
        box_->setVisible(row != nullptr && row->kind != TreeRow::Kind::Header);
        if (row == nullptr) return;
        box_->setTitle(qs(row->name));
        // Signals are blocked while the editors are filled, so loading a row's values is not taken
        // for a person's change.
        QSignalBlocker b1(choices_), b2(number_), b3(extended_);
        choices_->setVisible(row->kind == TreeRow::Kind::Choices);
        number_->setVisible(row->kind == TreeRow::Kind::Number);
        choices_->clear();
        for (const auto& choice : row->choices) choices_->addItem(qs(choice));
        // selection is both the combo index of a Choices row and the value of a Number row; both
        // editors are filled for every row, and only the one for its kind is visible.
        choices_->setCurrentIndex(row->selection);
        // The range is set before the value, so the value is clamped to this row's range rather
        // than the previous row's.
        number_->setRange(row->minimum, row->maximum);
        number_->setValue(row->selection);
        extended_->setVisible(row->extendedCheck.has_value());
        extended_->setText(qs(row->extendedCheck.value_or("")));
        extended_->setChecked(row->extendedChecked);
        box_->setEnabled(row->enabled);
    }

    TreePage& page_;
    QTreeWidget* tree_ = nullptr;
    QGroupBox* box_ = nullptr;
    QComboBox* choices_ = nullptr;
    QSpinBox* number_ = nullptr;
    QCheckBox* extended_ = nullptr;
    std::vector<TreeRow> rows_;
    // -1 while the root or nothing is chosen.
    int item_ = -1;
};

SheetWindow::SheetWindow(PropertySheet& sheet, QWidget* parent, PageBuilder builder)
    : QDialog(parent), sheet_(sheet), builder_(std::move(builder)) {
    // The sheet's caption becomes the window title.
    setWindowTitle(qs(sheet.caption()));
    setFont([] {
        QFont font(QStringLiteral("MS Shell Dlg"));
        font.setPixelSize(fontPixelHeight(kSheetFont));
        return font;
    }());
    // Every tab is as large as the largest dialog page, as the platform sizes a sheet.
    // A wizard is exactly as large as its largest page.
    PixelRect size = sheet.wizard() ? PixelRect{} : clientPixels(DialogTemplate{0, "", kSheetFont, 350, 265, {}});
    for (int i = 0; i < sheet.pageCount(); ++i) {
        // Pages without a dialog template add nothing to the size.
        if (const DialogTemplate* layout = sheet.layoutOf(i)) {
            PixelRect page = clientPixels(*layout);
            size.width = std::max(size.width, page.width);
            size.height = std::max(size.height, page.height);
        }
    }
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_);
    for (int i = 0; i < sheet.pageCount(); ++i) {
        // Every container gets the shared size and becomes owned by the tab widget once added; its
        // children come from the builder or from a TreePageView.
        auto* container = new QWidget();
        container->setFixedSize(size.width, size.height);
        if (TreePage* tree = sheet.tree(i)) {
            auto* view = new TreePageView(*tree, container);
            view->setGeometry(0, 0, size.width, size.height);
            // trees_ stays in step with containers_ and the tab indices, holding null for each
            // page without a tree.
            trees_.push_back(view);
        } else {
            trees_.push_back(nullptr);
        }
        containers_.push_back(container);
        tabs_->addTab(container, qs(sheet.title(i)));
    }
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    if (sheet.wizard()) {
        // One page at a time: the pages are told apart by the wizard's moves, not by tabs.
        tabs_->tabBar()->hide();
        tabs_->setDocumentMode(true);
        // The wizard window then takes exactly its layout's size and cannot be resized.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        layout->addWidget(line);
        back_ = new QPushButton(QStringLiteral("< 上一步(&B)"), this);
        next_ = new QPushButton(QStringLiteral("下一步(&N) >"), this);
        finish_ = new QPushButton(QStringLiteral("完成"), this);
        cancel_ = new QPushButton(QStringLiteral("取消"), this);
        help_ = new QPushButton(QStringLiteral("帮助"), this);
        buttons->addWidget(back_);
        buttons->addWidget(next_);
        buttons->addWidget(finish_);
        buttons->addSpacing(8);
        buttons->addWidget(cancel_);
        buttons->addWidget(help_);
        // No button becomes the default when it takes the focus, so Enter in a page does not press
        // a wizard button.
        for (QPushButton* button : {back_, next_, finish_, cancel_, help_}) button->setAutoDefault(false);
        QObject::connect(back_, &QPushButton::clicked, this, [this] { sheet_.back(); });
        QObject::connect(next_, &QPushButton::clicked, this, [this] { sheet_.next(); });
        QObject::connect(finish_, &QPushButton::clicked, this, [this] {
            // The window closes only when the sheet accepts the finish.
            if (sheet_.finish()) accept();
        });
        // Cancel goes through the overridden reject, which asks the sheet first.
        QObject::connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
        layout->addLayout(buttons);
        // On each call the window follows the sheet's active page and refreshes the wizard buttons
        // from the sheet's state.
        sheet.onWizardButtons([this] {
            showPage(sheet_.active());
            syncWizardButtons();
        });
    } else {
        auto* ok = new QPushButton(QStringLiteral("确定"), this);
        auto* cancel = new QPushButton(QStringLiteral("取消"), this);
        apply_ = new QPushButton(QStringLiteral("应用(&A)"), this);
        for (QPushButton* button : {ok, cancel, apply_}) buttons->addWidget(button);
        layout->addLayout(buttons);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, this, [this] {
            // The sheet's ok() runs before accept() ends the dialog.
            sheet_.ok();
            accept();
        });
        QObject::connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
        QObject::connect(apply_, &QPushButton::clicked, this, [this] {
            sheet_.apply();
            // After apply the sheet's applyEnabled is read again to enable or grey out the Apply
            // button.
            syncButtons();
        });
    }

    sheet.onPageCreated([this](int index, Dialog& dialog) { pageCreated(index, dialog); });
    sheet.onChanged([this] { syncButtons(); });
    // Pages the sheet created before the window existed.
    for (int i = 0; i < sheet.pageCount(); ++i) {
        // pageCreated skips a container that already has children, so a page reported both here
        // and by the callback is built once.
        if (Dialog* dialog = sheet.dialog(i)) pageCreated(i, *dialog);
    }
    QObject::connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        // Set by showPage, so a page change the sheet itself asked for is not sent back to it
        // through activate().
        if (switching_) return;
        sheet_.activate(index);
        // A tree page is rebuilt each time its tab comes forward, so it shows the model's current
        // values.
        if (trees_[static_cast<std::size_t>(index)]) trees_[static_cast<std::size_t>(index)]->refresh();
        syncButtons();
    });
    syncButtons();
}

SheetWindow::~SheetWindow() {
    sheet_.onWizardButtons({});
    sheet_.onPageCreated({});
    sheet_.onChanged({});
}

void SheetWindow::pageCreated(int index, Dialog& dialog) {
    QWidget* container = containers_[static_cast<std::size_t>(index)];
    // The guard holds only if the builder makes its widgets children of the container.
    if (!container->children().isEmpty()) return;
    builder_(dialog, container);
}

void SheetWindow::showPage(int index) {
    // Indices out of range, -1 included, are ignored.
    if (index < 0 || index >= tabs_->count()) return;
    switching_ = true;
    // currentChanged is emitted inside setCurrentIndex, where switching_ stops it from calling
    // activate().
    tabs_->setCurrentIndex(index);
    switching_ = false;
    if (trees_[static_cast<std::size_t>(index)]) trees_[static_cast<std::size_t>(index)]->refresh();
    syncButtons();
}

void SheetWindow::chooseTreeItem(int page, int item) {
    // Ignored for a page index out of range or a page without a tree view.
    if (page < 0 || page >= static_cast<int>(trees_.size()) || !trees_[static_cast<std::size_t>(page)]) return;
    trees_[static_cast<std::size_t>(page)]->choose(item);
}

void SheetWindow::syncButtons() {
    if (apply_) apply_->setEnabled(sheet_.applyEnabled());
    if (sheet_.wizard()) syncWizardButtons();
}

void SheetWindow::syncWizardButtons() {
    const unsigned buttons = sheet_.wizardButtons();
    // Finish takes the place of Next when PSWIZB_FINISH or PSWIZB_DISABLEDFINISH is set, and only
    // PSWIZB_FINISH enables it: with PSWIZB_BACK and PSWIZB_DISABLEDFINISH, Back is enabled, Next
    // is hidden and Finish is shown disabled.
    const bool finishing = (buttons & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    back_->setEnabled((buttons & PSWIZB_BACK) != 0);
    // The platform puts Finish in the place of Next while a page offers it.
    next_->setVisible(!finishing);
    next_->setEnabled((buttons & PSWIZB_NEXT) != 0);
    finish_->setVisible(finishing);
    finish_->setEnabled((buttons & PSWIZB_FINISH) != 0);
    // An empty finish text leaves the caption the button had before.
    if (!sheet_.finishText().empty()) finish_->setText(qs(sheet_.finishText()));
    cancel_->setVisible(sheet_.cancelVisible());
    cancel_->setEnabled(sheet_.cancelEnabled());
    help_->setVisible(sheet_.helpVisible());
    // A sheet that reports itself closed ends the window from here.
    if (sheet_.closed()) accept();
}

void SheetWindow::reject() {
    if (sheet_.wizard()) {
        // A wizard whose Cancel is disabled or hidden cannot be closed by a person.
        if (!sheet_.closed() && !sheet_.cancel()) return;
        QDialog::reject();
        return;
    }
    // A tabbed sheet closes whatever cancel() returns, and cancel() is not called once the sheet
    // has closed.
    if (!sheet_.closed()) sheet_.cancel();
    QDialog::reject();
}

}  // namespace kvx::platform::ui::qt
