// The platform's IP-address control drawn with Qt: four number fields of up to three
// digits in one frame, worked as the Windows control is worked. A dot, or a third digit,
// moves on to the next field (a dot in a field still empty is ignored, so "127." after the
// move does not skip a field); Backspace or Left at the start of a field moves back to the
// end of the one before, Right at the end moves on; pasting a whole address fills the four
// fields. A field reads as a number, so "01" is 1 and is shown so once the field is left.
#pragma once

#include <QFrame>

#include <array>
#include <functional>

#include "platform/ui/dialog.h"

class QLineEdit;

namespace kvx::platform::ui::qt {

class IpAddressEdit final : public QFrame {
public:
    explicit IpAddressEdit(QWidget* parent);

    // Called after every change a person makes: typing, deleting, pasting.
    void setEditedHandler(std::function<void()> handler) { edited_ = std::move(handler); }

    const std::array<QLineEdit*, 4>& fields() const { return fields_; }
    IpFields value() const;
    // Shows `value` without calling the edited handler.
    void setValue(const IpFields& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int indexOf(QObject* field) const;
    void moveTo(int index, bool atEnd);
    // Whether the paste was handled here: a whole address fills the four fields.
    bool pasteAddress();
    void fieldEdited(int index);

    std::array<QLineEdit*, 4> fields_{};
    std::function<void()> edited_;
};

}  // namespace kvx::platform::ui::qt
