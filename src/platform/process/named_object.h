// Names of the platform's named objects (mutexes, events) as file names under the machine
// root. Not a public interface of the layer.
#pragma once

#include <string>
#include <string_view>

namespace kvx::platform::detail {

// A file name (without extension) that stands for exactly one object name.
std::string namedObjectFileName(std::string_view name);

}  // namespace kvx::platform::detail
