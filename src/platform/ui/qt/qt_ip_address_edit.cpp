/*
 * Implements the four-field IPv4 entry. Each field's QLineEdit is limited by FieldValidator, its
 * textEdited signal runs fieldEdited for the automatic move on, and the frame filters every
 * field's focus and key events to handle dots, Backspace, arrow keys and paste. Field text is read
 * through numberOf, so value() gives an empty optional for a blank field. setValue writes the
 * fields with their signals blocked, so only a person's edits reach the edited handler.
 */
#include "platform/ui/qt/qt_ip_address_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include "platform/net/ipv4_address.h"

namespace kvx::platform::ui::qt {

namespace {

constexpr int kFieldDigits = 3;

// What one field takes while a person types: up to three digits that make at most 255.
// Leading zeros may be typed ("005" is 5, and moves on as three digits do).
class FieldValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        // More than three characters is refused before any digit is read, so "0255" never passes
        // even though its value is in range.
        if (input.size() > kFieldDigits) return Invalid;
        int value = 0;
        for (QChar c : input) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Invalid;
            value = value * 10 + (c.unicode() - '0');
        }
        // An empty field sums to 0 and is Acceptable, so a person can clear a field; "255" and
        // "007" pass, "256" is refused.
        return value <= 255 ? Acceptable : Invalid;
    }
};

std::optional<std::uint8_t> numberOf(const QString& text) {
    bool ok = false;
    const int number = text.toInt(&ok);
    // toInt fails on empty text, so a blank field has no number rather than 0.
    if (!ok || number < 0 || number > 255) return std::nullopt;
    return static_cast<std::uint8_t>(number);
}

// A number typed with leading zeros is shown as the number it is once its field is left.
void showAsNumber(QLineEdit* field) {
    // For example "005" is rewritten as "5"; "5" and a blank field are left untouched.
    if (const auto number = numberOf(field->text()); number && field->text() != QString::number(*number)) {
        field->setText(QString::number(*number));
    }
}

}  // namespace

IpAddressEdit::IpAddressEdit(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(0);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (i > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setAlignment(Qt::AlignCenter);
            row->addWidget(dot);
        }
        auto* field = new QLineEdit(this);
        field->setFrame(false);
        field->setMaxLength(kFieldDigits);
        field->setAlignment(Qt::AlignCenter);
        field->setValidator(new FieldValidator(field));
        // The frame sees this field's events first, in eventFilter; the validator is a child of
        // the field.
        field->installEventFilter(this);
        const int index = static_cast<int>(i);
        QObject::connect(field, &QLineEdit::textEdited, this, [this, index] { fieldEdited(index); });
        row->addWidget(field, 1);
        fields_[i] = field;
    }
    // Focus given to the frame goes to the first field.
    setFocusProxy(fields_[0]);
}

IpFields IpAddressEdit::value() const {
    IpFields value{};
    for (std::size_t i = 0; i < fields_.size(); ++i) value[i] = numberOf(fields_[i]->text());
    return value;
}

void IpAddressEdit::setValue(const IpFields& value) {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        // A field being typed keeps its digits ("00" on the way to "005").
        if (numberOf(fields_[i]->text()) == value[i]) continue;
        QSignalBlocker block(fields_[i]);
        fields_[i]->setText(value[i] ? QString::number(*value[i]) : QString());
    }
}

int IpAddressEdit::indexOf(QObject* field) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i] == field) return static_cast<int>(i);
    }
    return -1;
}

void IpAddressEdit::moveTo(int index, bool atEnd) {
    QLineEdit* field = fields_[static_cast<std::size_t>(index)];
    // Every other field is shown as its plain number as the focus moves, whether or not it had the
    // focus before.
    for (QLineEdit* other : fields_) {
        if (other != field) showAsNumber(other);
    }
    field->setFocus(Qt::OtherFocusReason);
    // With atEnd the cursor lands after the last digit, ready for Backspace; otherwise the whole
    // field is selected so typing replaces it.
    if (atEnd) {
        field->deselect();
        field->end(false);
    } else {
        field->selectAll();
    }
}

bool IpAddressEdit::pasteAddress() {
    const QByteArray text = QApplication::clipboard()->text().trimmed().toUtf8();
    // Digits alone go into the field as typed digits would.
    if (!text.contains('.')) return false;
    const auto address = net::parseIpv4Address(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    // A text with dots that is no whole address is not pasted in part.
    if (!address) return true;
    IpFields fields{};
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = (*address)[i];
    setValue(fields);
    // The cursor ends after the last field's digits, as it would after typing the whole address.
    moveTo(static_cast<int>(fields_.size()) - 1, true);
    if (edited_) edited_();
    return true;
}

void IpAddressEdit::fieldEdited(int index) {
    QLineEdit* field = fields_[static_cast<std::size_t>(index)];
    // Only a third digit typed at the field's end moves on: editing the middle of "123" does not,
    // and the last field never moves.
    if (field->text().size() == kFieldDigits && field->cursorPosition() == kFieldDigits &&
        index + 1 < static_cast<int>(fields_.size())) {
        moveTo(index + 1, false);
    }
    // The handler runs after any move, so it sees the new focus.
    if (edited_) edited_();
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    const int index = indexOf(watched);
    // Events of objects other than the four fields get QFrame's default handling.
    if (index < 0) return QFrame::eventFilter(watched, event);
    QLineEdit* field = fields_[static_cast<std::size_t>(index)];
    const int last = static_cast<int>(fields_.size()) - 1;
    if (event->type() == QEvent::FocusOut) {
        showAsNumber(field);
        // Returning false lets the field still handle its own focus-out.
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Paste)) {
        return pasteAddress();
    }
    // With a selection the cursor counts as neither at the start nor at the end, so Backspace
    // deletes the selection instead of moving.
    const bool atStart = field->cursorPosition() == 0 && !field->hasSelectedText();
    const bool atEnd = field->cursorPosition() == field->text().size() && !field->hasSelectedText();
    switch (key->key()) {
        case Qt::Key_Period:
            // The dot is swallowed in every case and never typed into a field. An empty field
            // ignores it, so a dot typed right after "127" moved on by itself stays in the new
            // field.
            if (!field->text().isEmpty() && index < last) moveTo(index + 1, false);
            return true;
        case Qt::Key_Backspace:
        case Qt::Key_Left:
            if (atStart && index > 0) {
                // Backspace at a field's start moves back without deleting; the earlier field
                // keeps its digits, with the cursor at its end.
                moveTo(index - 1, true);
                return true;
            }
            return false;
        case Qt::Key_Right:
            if (atEnd && index < last) {
                // Unlike moveTo, nothing is selected here: the cursor goes to the start of the
                // next field, and the field being left is shown as a number by its focus-out.
                fields_[static_cast<std::size_t>(index) + 1]->setFocus(Qt::OtherFocusReason);
                fields_[static_cast<std::size_t>(index) + 1]->setCursorPosition(0);
                return true;
            }
            return false;
        default: return false;
    }
}

}  // namespace kvx::platform::ui::qt
