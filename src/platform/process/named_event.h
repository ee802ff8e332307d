// Named events within a machine root, manual-reset: one program sets the event, another that
// knows its name sees it set until it is reset. A marker file under <root>/.kvx/event stands
// for a set event, so the setter's end does not clear it.
#pragma once

#include <string_view>

namespace kvx::platform {

// Puts the event `name` into the reset state. False when that cannot be done.
bool resetNamedEvent(std::string_view name);
// Sets the event `name`. False when that cannot be done.
bool setNamedEvent(std::string_view name);
// Whether the event `name` is set.
bool namedEventIsSet(std::string_view name);

}  // namespace kvx::platform
