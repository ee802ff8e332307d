/*
 * Checks the environment for somewhere Qt can draw, so a caller can report the missing display in
 * one line instead of letting Qt's start-up abort.
 */
#include "platform/ui/qt/qt_display.h"

#include <cstdlib>

namespace kvx::platform::ui::qt {

namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool hasDisplay(const QtOptions& options) {
    return options.offscreen || isSet("QT_QPA_PLATFORM") || isSet("WAYLAND_DISPLAY") || isSet("DISPLAY");
}

const char* noDisplayReason() { return "no display (DISPLAY and WAYLAND_DISPLAY are not set)"; }

}  // namespace kvx::platform::ui::qt
