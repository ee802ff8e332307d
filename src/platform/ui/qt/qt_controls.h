// One widget per control kind, wired to the Dialog, and the way a control's state is put
// on its widget.
#pragma once

#include <QWidget>

#include "platform/ui/dialog.h"
#include "platform/ui/dialog_units.h"

namespace kvx::platform::ui::qt {

// Creates the widget of control `index` of `dialog` inside `parent`, at its pixel place.
QWidget* createControl(Dialog& dialog, std::size_t index, QWidget* parent, BaseUnits units);

// Puts `state` on `widget` (made by createControl for that control) without feeding the
// change back to the dialog.
// `resources` give pictures their images.
void applyControl(QWidget* widget, const ControlState& state, const Resources* resources = nullptr);

}  // namespace kvx::platform::ui::qt
