/*
 * Builds the desktop tests' surroundings out of child processes. XDisplay::start picks a free
 * display number, starts Xvfb and waits for its socket, then starts the trayer panel and waits
 * until xdotool finds it. The other XDisplay methods run xdotool or import against that display,
 * setting DISPLAY through a ScopedEnvironment only for the call. ScopedEnvironment saves each
 * variable's earlier value and puts them back when it is destroyed. waitFor polls every 50 ms, and
 * waitEnded waits on a second thread so that a limit can apply.
 */
#include "e2e/desktop_session.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <future>
#include <sstream>
#include <thread>

#include "e2e/e2e_support.h"

namespace kvx::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

ScopedEnvironment::ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> changes) {
    for (const auto& [name, value] : changes) {
        const char* old = std::getenv(name);
        // The value before the change is saved; nullopt marks a variable that was absent, so the
        // destructor removes it rather than setting it empty.
        saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    // Restoring in reverse order means a name listed twice ends at the value it had before the
    // first change.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) {
            setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            unsetenv(it->first.c_str());
        }
    }
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

std::optional<int> waitEnded(platform::ChildProcess& child, std::chrono::milliseconds limit) {
    // child.wait() blocks with no limit, so it runs on its own thread and the future's wait_for
    // supplies the limit.
    auto status = std::async(std::launch::async, [&child] { return child.wait(); });
    if (status.wait_for(limit) == std::future_status::ready) return status.get();
    ::kill(child.pid(), SIGKILL);
    status.get();
    return std::nullopt;
}

namespace {

std::unique_ptr<platform::ChildProcess> startChild(const std::vector<std::string>& argv, std::string* error) {
    platform::ChildProcess::Options options;
    options.dieWithParent = true;
    return platform::ChildProcess::start(argv, options, error);
}

// "KEY=value" lines of `xdotool getwindowgeometry --shell` as numbers.
std::optional<int> shellValue(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // rfind at position 0 is a prefix test, and the "=" stops "X" from matching a longer key.
        // "WIDTH=64" gives 64; a value that is not a number gives 0.
        if (line.rfind(key + "=", 0) == 0) return std::atoi(line.c_str() + key.size() + 1);
    }
    return std::nullopt;
}

}  // namespace

std::unique_ptr<XDisplay> XDisplay::start(std::string* error) {
    std::unique_ptr<XDisplay> display(new XDisplay);
    // A display number of this process's own; one another server holds already is skipped.
    for (int attempt = 0; attempt < 20 && !display->server_; ++attempt) {
        // Numbers fall in 200..899. For pid 1000, attempt 0 gives 200 + 7000 % 700 = 200 and
        // attempt 1 gives 201. A number whose lock file exists is skipped without using up a
        // start.
        const int number = 200 + (::getpid() * 7 + attempt) % 700;
        if (fs::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
        const std::string name = ":" + std::to_string(number);
        auto server = startChild({"Xvfb", name, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, error);
        // A failed start ends the search at once, with startChild's reason left in `error`.
        if (!server) return nullptr;
        const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(number);
        // A server whose socket never appears is asked to end, and the loop tries the next number.
        if (waitFor([&] { return fs::exists(socket); }, 10s)) {
            display->name_ = name;
            display->server_ = std::move(server);
        } else {
            ::kill(server->pid(), SIGTERM);
        }
    }
    if (!display->server_) {
        // A reason already set by startChild is kept.
        if (error != nullptr && error->empty()) *error = "no Xvfb display could be started";
        return nullptr;
    }
    // Restores the previous DISPLAY when start returns; the panel keeps the value it inherited.
    ScopedEnvironment on({{"DISPLAY", display->name_.c_str()}});
    display->panel_ = startChild({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                                  "--heighttype", "pixel", "--height", "32", "--SetDockType", "false",
                                  "--SetPartialStrut", "false"},
                                 error);
    // Returning nullptr destroys `display`, whose destructor ends the server already running.
    if (!display->panel_) return nullptr;
    // xdotool's search exits nonzero until a trayer window exists.
    if (!waitFor([&] { return display->xdotool({"search", "--class", "trayer"}); }, 10s)) {
        if (error != nullptr) *error = "the trayer panel did not come up on " + display->name_;
        return nullptr;
    }
    return display;
}

XDisplay::~XDisplay() {
    // Asked to end, the server removes its lock file and socket, so that the number is free.
    if (panel_) ::kill(panel_->pid(), SIGTERM);
    if (server_) {
        ::kill(server_->pid(), SIGTERM);
        // Only the server is waited for (up to 5 s, then killed), so its lock file and socket are
        // gone before the next display starts.
        waitEnded(*server_, 5s);
    }
}

std::unique_ptr<ScopedEnvironment> XDisplay::enter() const {
    static const std::string suppressions = "suppressions=" KVX_SOURCE_DIR "/tests/e2e/x_desktop.supp";
    return std::make_unique<ScopedEnvironment>(std::initializer_list<std::pair<const char*, const char*>>{
        {"DISPLAY", name_.c_str()},
        {"WAYLAND_DISPLAY", nullptr},
        {"QT_QPA_PLATFORM", nullptr},
        {"LSAN_OPTIONS", suppressions.c_str()}});
}

bool XDisplay::xdotool(const std::vector<std::string>& args) const {
    ScopedEnvironment on({{"DISPLAY", name_.c_str()}});
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv).status == 0;
}

std::optional<std::pair<int, int>> XDisplay::trayIconCentre() const {
    ScopedEnvironment on({{"DISPLAY", name_.c_str()}});
    const RunResult windows = runProgram({"xdotool", "search", "--class", "trayer"});
    std::istringstream ids(windows.out);
    for (std::string id; std::getline(ids, id);) {
        const RunResult shape = runProgram({"xdotool", "getwindowgeometry", "--shell", id});
        const auto x = shellValue(shape.out, "X");
        const auto y = shellValue(shape.out, "Y");
        const auto width = shellValue(shape.out, "WIDTH");
        const auto height = shellValue(shape.out, "HEIGHT");
        // The panel: as high as asked, and wider than its empty edge once an icon is docked;
        // icons are square, as wide as the panel's icon size, the first one on the left.
        if (!x || !y || !width || !height || *height != 32 || *width < 8) continue;
        // For X=1000, Y=992, WIDTH=64 and HEIGHT=32, the result is (1016, 1008): the centre of a
        // 32-pixel square at the panel's left end.
        return std::make_pair(*x + std::min(*width, *height) / 2, *y + *height / 2);
    }
    return std::nullopt;
}

bool XDisplay::screenshot(const fs::path& file, const std::string& area) const {
    std::vector<std::string> argv = {"import", "-display", name_, "-window", "root"};
    // An empty area captures the whole root window.
    if (!area.empty()) argv.insert(argv.end(), {"-crop", area});
    argv.push_back(file.string());
    return runProgram(argv).status == 0;
}

bool XDisplay::screenshot(const std::string& title, const fs::path& file) const {
    ScopedEnvironment on({{"DISPLAY", name_.c_str()}});
    const RunResult found = runProgram({"xdotool", "search", "--onlyvisible", "--name", title});
    // Only the first window listed is used; output with no id fails.
    const std::string id = found.out.substr(0, found.out.find('\n'));
    if (found.status != 0 || id.empty()) return false;
    return runProgram({"import", "-display", name_, "-window", id, file.string()}).status == 0;
}

}  // namespace kvx::e2e
