/*
 * Builds a Qt widget for each dialog control and keeps it in step with the dialog's ControlState.
 * createControl picks the widget class from the control kind, connects its Qt signals back to the
 * dialog's input calls (click, type, choose, scroll, typeAddress), places it from dialog units and
 * then calls applyControl, which writes the state's font, visibility, text and values into it.
 * applyControl blocks the widget's signals while it writes, so setting values never reaches the
 * dialog as a person's input. Check box and radio handlers reapply the state after each click, so
 * the widget shows what the procedure decided. Dialog pictures are 24-bit BGR rows converted into
 * QImages.
 */
#include "platform/ui/qt/qt_controls.h"

#include "platform/ui/qt/qt_ip_address_edit.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QPalette>
#include <algorithm>
#include <array>
#include <optional>

namespace kvx::platform::ui::qt {

namespace {

// The length is passed explicitly, so the whole byte string is decoded as UTF-8 without relying on
// a terminator.
QString qs(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Declared here because OwnerDrawnButton uses it; it is defined in the later unnamed namespace,
// which is the same one.
QImage imageOf(const gdi::Dib24& picture);

int scrollCode(int action) {
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
        case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
        case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
        case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
        // Every other action (dragging, moves to minimum or maximum) is reported as thumb
        // tracking.
        default: return SB_THUMBTRACK;
    }
}

// An owner-drawn button shows what its procedure painted for DrawItem.
class OwnerDrawnButton final : public QPushButton {
public:
    OwnerDrawnButton(Dialog& dialog, int id, QWidget* parent) : QPushButton(parent), dialog_(dialog), id_(id) {}

protected:
    void paintEvent(QPaintEvent*) override {
        // The procedure is asked to paint on every paint event; Qt's own button look is never
        // drawn, so without a picture the button stays blank. The picture is drawn at its own size
        // from the top left.
        dialog_.paintItem(id_);
        const gdi::Dib24* picture = dialog_.itemPicture(id_);
        if (picture == nullptr) return;
        QPainter painter(this);
        painter.drawImage(0, 0, imageOf(*picture));
    }

private:
    Dialog& dialog_;
    int id_;
};

QPushButton* makeButton(Dialog& dialog, const ControlState& state, QWidget* parent) {
    auto* button = state.layout.kind == ControlKind::OwnerDrawButton ? new OwnerDrawnButton(dialog, state.layout.id, parent)
                                                                      : new QPushButton(parent);
    // Qt would otherwise make any button default in a dialog; only DefaultButton controls become
    // default here.
    button->setAutoDefault(false);
    button->setDefault(state.layout.kind == ControlKind::DefaultButton);
    int id = state.layout.id;
    // The lambda holds the dialog by reference, so the dialog must outlive the widget; the button
    // as context drops the connection when it is destroyed.
    QObject::connect(button, &QPushButton::clicked, button, [&dialog, id] { dialog.click(id); });
    return button;
}

QWidget* makeWidget(Dialog& dialog, const ControlState& state, QWidget* parent) {
    int id = state.layout.id;
    switch (state.layout.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefaultButton:
        case ControlKind::OwnerDrawButton: return makeButton(dialog, state, parent);
        case ControlKind::CheckBox: {
            auto* box = new QCheckBox(parent);
            QObject::connect(box, &QCheckBox::clicked, box, [&dialog, id, box] {
                dialog.click(id);
                // Qt toggled the box on its own; reapplying shows the check the dialog now holds,
                // whatever Qt did.
                applyControl(box, *dialog.control(id), &dialog.host().resources());
            });
            return box;
        }
        case ControlKind::RadioButton: {
            auto* radio = new QRadioButton(parent);
            radio->setAutoExclusive(false);  // the dialog keeps the groups
            QObject::connect(radio, &QRadioButton::clicked, radio, [&dialog, id, radio] {
                dialog.click(id);
                applyControl(radio, *dialog.control(id), &dialog.host().resources());
            });
            return radio;
        }
        case ControlKind::GroupBox: return new QGroupBox(parent);
        case ControlKind::StaticText: {
            auto* label = new QLabel(parent);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return label;
        }
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(parent);
            if (state.layout.textLimit > 0) edit->setMaxLength(state.layout.textLimit);
            if (state.layout.style & kPassword) edit->setEchoMode(QLineEdit::Password);
            QObject::connect(edit, &QLineEdit::textEdited, edit,
                             [&dialog, id](const QString& text) { dialog.type(id, text.toStdString()); });
            return edit;
        }
        case ControlKind::DropDownList: {
            auto* combo = new QComboBox(parent);
            // activated fires only for a person's choice; currentRowChanged below fires for
            // programmatic changes too, which applyControl's signal blocker silences.
            QObject::connect(combo, &QComboBox::activated, combo, [&dialog, id](int index) { dialog.choose(id, index); });
            return combo;
        }
        case ControlKind::ListBox: {
            auto* list = new QListWidget(parent);
            QObject::connect(list, &QListWidget::currentRowChanged, list,
                             [&dialog, id](int row) { dialog.choose(id, row); });
            return list;
        }
        case ControlKind::IpAddress: {
            auto* address = new IpAddressEdit(parent);
            address->setEditedHandler([&dialog, id, address] { dialog.typeAddress(id, address->value()); });
            return address;
        }
        case ControlKind::ProgressBar: {
            auto* bar = new QProgressBar(parent);
            bar->setTextVisible(false);
            return bar;
        }
        case ControlKind::SpinScrollBar: {
            auto* bar = new QScrollBar(Qt::Vertical, parent);
            QObject::connect(bar, &QScrollBar::actionTriggered, bar, [&dialog, id, bar](int action) {
                // Qt emits actionTriggered before applying the action, so sliderPosition is the
                // proposed position; the thumb is then set to wherever the dialog put it.
                dialog.scroll(id, scrollCode(action), bar->sliderPosition());
                // The procedure decides where the thumb goes.
                bar->setSliderPosition(dialog.position(id));
            });
            return bar;
        }
        case ControlKind::EtchedLine: {
            auto* line = new QFrame(parent);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            return line;
        }
        case ControlKind::Picture: {
            auto* picture = new QLabel(parent);
            picture->setAlignment(Qt::AlignCenter);
            return picture;
        }
    }
    // Any kind the switch does not return for gets an empty plain widget.
    return new QWidget(parent);
}

}  // namespace

QWidget* createControl(Dialog& dialog, std::size_t index, QWidget* parent, BaseUnits units) {
    const ControlState& state = dialog.controls()[index];
    QWidget* widget = makeWidget(dialog, state, parent);
    PixelRect place = toPixels(state.layout.rect, units);
    // A drop-down list's template height includes its opened list; closed it is one line.
    if (state.layout.kind == ControlKind::DropDownList) {
        // Example: a template height of 100 dialog units is cut to the pixel height of 14 units,
        // while a shorter height is kept.
        place.height = std::min(place.height, toPixels(DialogRect{0, 0, 0, 14}, units).height);
    }
    widget->setGeometry(place.x, place.y, place.width, place.height);
    // The new widget starts from the dialog's current state.
    applyControl(widget, state, &dialog.host().resources());
    return widget;
}

namespace {

QStyle::StandardPixmap standardPixmapOf(std::optional<StockImage> image) {
    switch (image.value_or(StockImage::Application)) {
        case StockImage::Application: break;
        case StockImage::Error: return QStyle::SP_MessageBoxCritical;
        case StockImage::Warning: return QStyle::SP_MessageBoxWarning;
        case StockImage::Information: return QStyle::SP_MessageBoxInformation;
    }
    // Both nullopt and Application reach this computer icon.
    return QStyle::SP_ComputerIcon;
}

QImage imageOf(const gdi::Dib24& picture) {
    QImage image(picture.width(), picture.height(), QImage::Format_RGB888);
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* bgr = picture.row(y);
        uchar* rgb = image.scanLine(y);
        // Each pixel's first and third bytes swap: BGR bytes 10, 20, 30 become RGB 30, 20, 10.
        // Rows go through scanLine, so QImage's row padding is respected.
        for (int x = 0; x < picture.width(); ++x) {
            rgb[3 * x] = bgr[3 * x + 2];
            rgb[3 * x + 1] = bgr[3 * x + 1];
            rgb[3 * x + 2] = bgr[3 * x];
        }
    }
    return image;
}

QColor colorOf(gdi::COLORREF color) { return QColor(gdi::redOf(color), gdi::greenOf(color), gdi::blueOf(color)); }

// A bitmap sits at the top left at its own size; an icon at its own size (32 pixels),
// scaled down to fit the control and centred, never enlarged.
void showPicture(QLabel* label, const ControlState& state, const Resources* resources) {
    // A bitmap takes precedence over a stock icon; with no resources the stock path also gets
    // nullopt and shows the computer icon.
    if (const gdi::Dib24* bitmap = resources ? resources->bitmap(state.layout.imageId) : nullptr) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setPixmap(QPixmap::fromImage(imageOf(*bitmap)));
        return;
    }
    std::optional<StockImage> image = resources ? resources->image(state.layout.imageId) : std::nullopt;
    // Example: a 20 by 40 label gets a 20 pixel icon; a label not yet sized (width 0) gets 32.
    int side = std::min({32, label->width(), label->height()});
    if (side <= 0) side = 32;
    label->setPixmap(label->style()->standardIcon(standardPixmapOf(image)).pixmap(side, side));
}

}  // namespace

void applyControl(QWidget* widget, const ControlState& state, const Resources* resources) {
    // The blocker stays active until return, covering every setter below.
    QSignalBlocker block(widget);
    if (state.font) {
        QFont font = widget->font();
        // An empty face keeps the widget's family and a height of zero or less keeps its size,
        // while bold is always set from the state.
        if (!state.font->face.empty()) font.setFamily(qs(state.font->face));
        if (state.font->pixelHeight > 0) font.setPixelSize(state.font->pixelHeight);
        font.setBold(state.font->bold);
        widget->setFont(font);
    }
    if (state.visible) {
        // Shown again over its siblings, as a control hidden and shown repaints over a bitmap.
        if (!widget->isVisibleTo(widget->parentWidget())) widget->raise();
    }
    widget->setVisible(state.visible);
    widget->setEnabled(state.enabled);
    QString text = qs(state.text);
    switch (state.layout.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefaultButton:
        case ControlKind::OwnerDrawButton: static_cast<QPushButton*>(widget)->setText(text); break;
        case ControlKind::CheckBox:
        case ControlKind::RadioButton: {
            auto* button = static_cast<QAbstractButton*>(widget);
            button->setText(text);
            // Any check state other than BST_CHECKED shows unchecked.
            button->setChecked(state.check == BST_CHECKED);
            break;
        }
        case ControlKind::GroupBox: static_cast<QGroupBox*>(widget)->setTitle(text); break;
        case ControlKind::StaticText: {
            auto* label = static_cast<QLabel*>(widget);
            label->setText(text);
            QPalette palette = label->palette();
            if (state.layout.style & kRedText) palette.setColor(QPalette::WindowText, Qt::red);
            // Set after the red style, so an explicit text colour wins over it.
            if (state.textColor) palette.setColor(QPalette::WindowText, colorOf(*state.textColor));
            // Transparency wins over a background colour; with neither, the fill setting is left
            // as it was.
            if (state.backgroundColor && !state.transparent) {
                palette.setColor(QPalette::Window, colorOf(*state.backgroundColor));
                label->setAutoFillBackground(true);
            } else if (state.transparent) {
                label->setAutoFillBackground(false);
            }
            label->setPalette(palette);
            break;
        }
        case ControlKind::Edit: {
            auto* edit = static_cast<QLineEdit*>(widget);
            // Comparing first avoids setText, which would move the cursor and clear undo while a
            // person types.
            if (edit->text() != text) edit->setText(text);
            break;
        }
        case ControlKind::DropDownList: {
            auto* combo = static_cast<QComboBox*>(widget);
            // The items are rebuilt on every apply; a selection of -1 leaves nothing selected.
            combo->clear();
            for (const auto& item : state.items) combo->addItem(qs(item));
            combo->setCurrentIndex(state.selection);
            break;
        }
        case ControlKind::ListBox: {
            auto* list = static_cast<QListWidget*>(widget);
            list->clear();
            for (const auto& item : state.items) list->addItem(qs(item));
            list->setCurrentRow(state.selection);
            break;
        }
        case ControlKind::IpAddress: static_cast<IpAddressEdit*>(widget)->setValue(state.address); break;
        case ControlKind::ProgressBar: {
            auto* bar = static_cast<QProgressBar*>(widget);
            // The range is set before the value so the new position is judged against the new
            // range; QProgressBar ignores a value outside it.
            bar->setRange(state.rangeMin, state.rangeMax);
            bar->setValue(state.position);
            break;
        }
        case ControlKind::SpinScrollBar: {
            auto* bar = static_cast<QScrollBar*>(widget);
            // QScrollBar clamps a position outside the range to its nearer end.
            bar->setRange(state.rangeMin, state.rangeMax);
            bar->setValue(state.position);
            break;
        }
        case ControlKind::Picture: showPicture(static_cast<QLabel*>(widget), state, resources); break;
        case ControlKind::EtchedLine: break;
    }
}

}  // namespace kvx::platform::ui::qt
