// The window of a property sheet: a tab widget with one tab per page and OK, Cancel and
// Apply below; a wizard shows one page at a time (no tabs) over Back, Next or Finish,
// Cancel and Help, as its pages set them. Dialog pages get their controls built when the sheet first creates them; a
// tree page is a tree view of its items with the chosen item's values below it.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "platform/ui/property_sheet.h"

class QTabWidget;
class QPushButton;

namespace kvx::platform::ui::qt {

class TreePageView;

class SheetWindow final : public QDialog {
public:
    using PageBuilder = std::function<void(Dialog& dialog, QWidget* container)>;
    SheetWindow(PropertySheet& sheet, QWidget* parent, PageBuilder builder);
    ~SheetWindow() override;

    // Brings page `index` to the front (the sheet has activated it).
    void showPage(int index);
    // On tree page `page`, chooses item `item` as a person clicking its row does.
    void chooseTreeItem(int page, int item);

    void reject() override;

private:
    void pageCreated(int index, Dialog& dialog);
    void syncButtons();
    void syncWizardButtons();

    PropertySheet& sheet_;
    PageBuilder builder_;
    QTabWidget* tabs_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* finish_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* help_ = nullptr;
    std::vector<QWidget*> containers_;
    std::vector<TreePageView*> trees_;
    bool switching_ = false;
};

}  // namespace kvx::platform::ui::qt
