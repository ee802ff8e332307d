/*
 * Starts a program with posix_spawn, its standard input opened on /dev/null, then polls waitpid
 * without blocking until the child ends or the timeout has been used up. Between two looks it asks
 * the caller's hand-over predicate, only until that first holds. A child still running at the
 * timeout goes onto a mutex-guarded list of abandoned pids, and each later call first reaps those
 * that have ended since.
 */
#include "platform/process/program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace kvx::platform {
namespace {

// Children whose wait ran out; each call reaps the ones that have ended since.
std::mutex abandonedMutex;
std::vector<pid_t> abandoned;

// A pid leaves the list once waitpid has collected it, or once waitpid fails for a reason other
// than an interrupt (it was reaped elsewhere); a child still running gives 0 and stays.
void reapAbandoned() {
    std::lock_guard lock(abandonedMutex);
    std::erase_if(abandoned, [](pid_t pid) {
        int status = 0;
        const pid_t rc = waitpid(pid, &status, WNOHANG);
        return rc == pid || (rc < 0 && errno != EINTR);
    });
}

void abandon(pid_t pid) {
    std::lock_guard lock(abandonedMutex);
    abandoned.push_back(pid);
}

// Only a normal exit gives its exit code; any other ending gives -1.
int statusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

ProgramRun runProgramAndWait(const std::vector<std::string>& argv, const ProgramWait& wait) {
    reapAbandoned();
    ProgramRun run;
    if (argv.empty() || argv[0].empty()) {
        run.error = "no program given";
        return run;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    // posix_spawn, not posix_spawnp, so argv[0] is never searched in PATH; it returns the error
    // number itself, which is why strerror takes rc and not errno.
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        run.error = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
        return run;
    }
    run.started = true;

    const auto sleep = wait.sleep ? wait.sleep : [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    // Clamping to 1 ms keeps `waited` growing, so a zero poll interval cannot loop forever. With
    // timeout 50 and interval 20 the sleeps are 20, 20, 10, and the fourth look happens at exactly
    // 50 before the loop ends.
    const auto step = std::max(wait.pollInterval, std::chrono::milliseconds(1));
    std::chrono::milliseconds waited{0};
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            run.exitStatus = statusOf(status);
            return run;
        }
        if (done < 0 && errno != EINTR) {
            // Someone else reaped it (a SIGCHLD handler set to ignore): it has ended.
            run.exitStatus = -1;
            return run;
        }
        if (!run.handedOver && wait.handedOver && wait.handedOver()) {
            run.handedOver = true;
            if (wait.onHandedOver) wait.onHandedOver();
        }
        // The check comes after the look, so a timeout of zero still gives one look, and the last
        // look always falls at the timeout itself.
        if (waited >= wait.timeout) break;
        const auto next = std::min(step, wait.timeout - waited);
        sleep(next);
        waited += next;
    }
    run.timedOut = true;
    abandon(pid);
    return run;
}

}  // namespace kvx::platform
