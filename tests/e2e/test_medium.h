// The installation medium the installer's end-to-end tests install from.
#pragma once

#include <filesystem>
#include <string_view>

namespace kvx::e2e {

// The medium made once per test process from the build tree, in a folder of this process's own
// (ctest runs the tests of one program as processes side by side), removed when the process
// ends. Its status monitors are scripts that note their start in the machine root's
// "monitor-starts.txt", so an install leaves no program running behind the test; a test that
// needs the real monitor puts it in place itself. Empty when the medium could not be made.
const std::filesystem::path& testMedium(std::string_view name);

}  // namespace kvx::e2e
