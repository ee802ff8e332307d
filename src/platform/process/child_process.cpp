#include "platform/process/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace kvx::platform {

namespace {

void setError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

// An unnamed file for the child's error output: it can never fill up a pipe the parent is
// not reading while it reads the output.
int anonymousFile() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kvx520-child-XXXXXX";
    int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) unlink(pattern.c_str());
    return fd;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv, std::string* error) {
    if (argv.empty() || argv[0].empty()) {
        setError(error, "no program to start");
        return nullptr;
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        setError(error, std::string("cannot make a pipe: ") + std::strerror(errno));
        return nullptr;
    }
    int errorFd = anonymousFile();
    if (errorFd < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        setError(error, std::string("cannot make a temporary file: ") + std::strerror(errno));
        return nullptr;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errorFd, 2);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        close(errorFd);
        setError(error, "cannot start " + argv[0] + ": " + std::strerror(rc));
        return nullptr;
    }
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, pipeFds[0], errorFd));
}

ChildProcess::~ChildProcess() {
    if (outputFd_ >= 0) close(outputFd_);
    if (!status_) {
        kill(pid_, SIGKILL);
        wait();
    }
    if (errorFd_ >= 0) close(errorFd_);
}

std::optional<std::size_t> ChildProcess::read(std::span<std::uint8_t> buffer) {
    if (outputFd_ < 0) return std::nullopt;
    for (;;) {
        const ssize_t n = ::read(outputFd_, buffer.data(), buffer.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::nullopt;
    }
}

int ChildProcess::wait() {
    if (status_) return *status_;
    int raw = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &raw, 0);
    } while (r < 0 && errno == EINTR);
    status_ = (r == pid_ && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
    return *status_;
}

std::string ChildProcess::errorOutput() const {
    if (errorFd_ < 0) return {};
    struct stat info {};
    if (fstat(errorFd_, &info) != 0) return {};
    constexpr off_t kKeep = 4096;
    const off_t from = info.st_size > kKeep ? info.st_size - kKeep : 0;
    std::string text(static_cast<std::size_t>(info.st_size - from), '\0');
    const ssize_t n = pread(errorFd_, text.data(), text.size(), from);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

}  // namespace kvx::platform
