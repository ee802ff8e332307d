// What the tests of the desktop programs need around a program: a private X display with a
// notification area (Xvfb and the trayer panel), a person's mouse and keyboard on it
// (xdotool), a picture of its screen, the environment a program starts with, and waits
// with a limit.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process/child_process.h"

namespace kvx::e2e {

// Sets (or, for a null value, removes) environment variables for the life of the object;
// children started meanwhile inherit them.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> changes);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// True as soon as `condition` holds, false when it still does not after `limit`.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// The child's exit status (-1 when a signal ended it), or nullopt when it still ran after
// `limit`; it is then killed.
std::optional<int> waitEnded(platform::ChildProcess& child, std::chrono::milliseconds limit);

// An X server of this test alone (Xvfb, 1280 x 1024) with a notification area docked at its
// bottom right corner.
class XDisplay {
public:
    // nullptr with the reason in `error` when the server or the panel cannot be started.
    static std::unique_ptr<XDisplay> start(std::string* error);
    ~XDisplay();

    // ":N", for DISPLAY.
    const std::string& name() const { return name_; }
    // The environment of a program that a person starts on this display: DISPLAY set, no
    // other platform chosen, and the sanitizer told about the leak of the desktop's D-Bus
    // library that is not the program's.
    std::unique_ptr<ScopedEnvironment> enter() const;
    // Runs xdotool with `args` on this display; true when it succeeded.
    bool xdotool(const std::vector<std::string>& args) const;
    // The centre of the notification area's first icon, in screen pixels.
    std::optional<std::pair<int, int>> trayIconCentre() const;
    // The screen, or its part `area` ("WxH+X+Y"), as a PNG file.
    bool screenshot(const std::filesystem::path& file, const std::string& area = "") const;
    // The visible window whose title holds `title`, as a PNG file.
    bool screenshot(const std::string& title, const std::filesystem::path& file) const;

private:
    XDisplay() = default;
    std::string name_;
    std::unique_ptr<platform::ChildProcess> server_;
    std::unique_ptr<platform::ChildProcess> panel_;
};

}  // namespace kvx::e2e
