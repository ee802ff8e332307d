#include "platform/process/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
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

// The program's file: argv[0] as it is when it names a path, else the first executable of
// that name in PATH (looked up before forking: the child may only make async-signal-safe calls).
std::string programFile(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = dirs.find(':', start);
        const std::string_view dir =
            std::string_view(dirs).substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Built by appends: GCC 12 at -O2 takes a concatenation here for an overlapping copy.
        std::string candidate;
        candidate.reserve(dir.size() + name.size() + 2);
        candidate.append(dir.empty() ? std::string_view(".") : dir).append("/").append(name);
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) return name;
        start = end + 1;
    }
}

// The child side that posix_spawn cannot do: a process group of its own and the parent
// death signal. 0 with `pid` set, or an errno value.
int forkAndExec(const std::vector<char*>& args, const ChildProcess::Options& options, int outputFd, int errorFd,
                pid_t* pid) {
    const std::string file = programFile(args[0]);
    int report[2];  // the exec's failure, back to the parent; closed by a successful exec
    if (pipe2(report, O_CLOEXEC) != 0) return errno;
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        const int failure = errno;
        close(report[0]);
        close(report[1]);
        return failure;
    }
    if (child == 0) {
        close(report[0]);
        if (options.ownProcessGroup) setpgid(0, 0);
        if (options.dieWithParent) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);  // the parent is already gone
        }
        const int in = open("/dev/null", O_RDONLY);
        if (in >= 0 && in != 0) {
            dup2(in, 0);
            close(in);
        }
        dup2(outputFd, 1);
        dup2(errorFd, 2);
        execv(file.c_str(), args.data());
        const int failure = errno;
        [[maybe_unused]] const ssize_t written = ::write(report[1], &failure, sizeof failure);
        _exit(127);
    }
    close(report[1]);
    int failure = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &failure, sizeof failure);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == sizeof failure) {
        int ignored = 0;
        while (waitpid(child, &ignored, 0) < 0 && errno == EINTR) {
        }
        return failure;
    }
    // Set from both sides, so that a kill of the group right after the start finds it.
    if (options.ownProcessGroup) setpgid(child, child);
    *pid = child;
    return 0;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv, std::string* error) {
    return start(argv, Options{}, error);
}

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv, const Options& options,
                                                  std::string* error) {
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

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    int rc = 0;
    if (!options.ownProcessGroup && !options.dieWithParent) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errorFd, 2);
        rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
    } else {
        rc = forkAndExec(args, options, pipeFds[1], errorFd, &pid);
    }
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        close(errorFd);
        setError(error, "cannot start " + argv[0] + ": " + std::strerror(rc));
        return nullptr;
    }
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, pipeFds[0], errorFd, options.ownProcessGroup));
}

ChildProcess::~ChildProcess() {
    if (outputFd_ >= 0) close(outputFd_);
    if (!status_) {
        kill(group_ ? -pid_ : pid_, SIGKILL);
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
