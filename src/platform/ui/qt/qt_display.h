// Whether Qt has somewhere to draw. Without a display server named in the environment and
// without a platform chosen through QT_QPA_PLATFORM, Qt's start-up ends the process with an
// abort; programs ask first and say in one line what is missing.
#pragma once

#include "platform/ui/qt/qt_ui.h"

namespace kvx::platform::ui::qt {

// True with `options.offscreen`, or when QT_QPA_PLATFORM, WAYLAND_DISPLAY or DISPLAY is set
// to something.
bool hasDisplay(const QtOptions& options = {});

// "no display (DISPLAY and WAYLAND_DISPLAY are not set)", for the one-line messages.
const char* noDisplayReason();

}  // namespace kvx::platform::ui::qt
