/*
 * Tests NamedMutex, a lock shared by name between processes, whose lock files lie in the root's
 * .kvx/mutex folder. The tests tell three outcomes of create apart: owned, alreadyExisted (with
 * last error ERROR_ALREADY_EXISTS) and failed when that folder is unusable. Holder forks a child
 * that takes the mutex and writes 'O' or 'X' on one pipe. The child then blocks on the other pipe
 * until the parent closes it or kills the child. The tests cover release, moves, names, a dead
 * holder and programs the holder starts.
 */
#include "platform/process/named_mutex.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/base/last_error.h"
#include "platform/fs/machine_root.h"
#include "platform/env_guard.h"
#include "support/temp_machine_root.h"

namespace kvx::platform {
namespace {

namespace fs = std::filesystem;
using kvx::test::TempMachineRoot;

constexpr const char* kName = "KVX520DL_StatusMonitor";

// A pipe whose ends close with the object.
struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    // Setting -1 after closing lets the destructor and later calls skip an end that is already
    // closed.
    void closeRead() {
        if (fds[0] >= 0) ::close(fds[0]);
        fds[0] = -1;
    }
    void closeWrite() {
        if (fds[1] >= 0) ::close(fds[1]);
        fds[1] = -1;
    }
    int fds[2] = {-1, -1};
};

// A child process that takes the mutex, reports whether it owns it, then waits until told
// to go (or is killed).
class Holder {
public:
    // After fork both processes hold all four pipe ends, and each closes the ends it does not use.
    explicit Holder(const char* name) {
        pid_ = ::fork();
        if (pid_ == 0) {
            toParent_.closeRead();
            // The child must drop its own write end, or the read below would never see end of
            // input when the parent closes its copy.
            toChild_.closeWrite();
            NamedMutex mutex = NamedMutex::create(name);
            char state = mutex.owned() ? 'O' : 'X';
            if (::write(toParent_.fds[1], &state, 1) != 1) ::_exit(3);
            char go;
            // This returns on end of input once the parent closes its write end; the result itself
            // does not matter.
            ssize_t n = ::read(toChild_.fds[0], &go, 1);
            (void)n;
            // _exit skips the destructors and atexit handlers the child copied from the test
            // process.
            mutex.release();
            ::_exit(0);
        }
        toParent_.closeWrite();
        toChild_.closeRead();
        char state = 0;
        // This blocks until the child has tried the mutex, so childOwns is settled before the
        // constructor returns.
        EXPECT_EQ(::read(toParent_.fds[0], &state, 1), 1);
        childOwns_ = state == 'O';
    }
    ~Holder() {
        // A child not yet reaped is killed and waited for.
        if (pid_ > 0) kill();
    }
    bool childOwns() const { return childOwns_; }
    void letGo() {
        toChild_.closeWrite();
        wait();
    }
    // SIGKILL gives the child no chance to call release.
    void kill() {
        ::kill(pid_, SIGKILL);
        wait();
    }

private:
    void wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // -1 marks the child as reaped, so the destructor does nothing more.
        pid_ = -1;
    }
    Pipe toParent_;
    Pipe toChild_;
    pid_t pid_ = -1;
    bool childOwns_ = false;
};

TEST(NamedMutex, SecondHolderInOneProcessSeesItExists) {
    TempMachineRoot root;
    NamedMutex first = NamedMutex::create(kName);
    ASSERT_TRUE(first.owned());
    EXPECT_FALSE(first.alreadyExisted());

    // Clearing first shows that ERROR_ALREADY_EXISTS comes from the second create.
    setLastError(0);
    NamedMutex second = NamedMutex::create(kName);
    EXPECT_FALSE(second.owned());
    EXPECT_TRUE(second.alreadyExisted());
    EXPECT_FALSE(second.failed());
    EXPECT_EQ(lastError(), ERROR_ALREADY_EXISTS);

    first.release();
    EXPECT_FALSE(first.owned());
    NamedMutex third = NamedMutex::create(kName);
    EXPECT_TRUE(third.owned());
}

TEST(NamedMutex, NamesAreDistinctAndCaseSensitive) {
    TempMachineRoot root;
    NamedMutex a = NamedMutex::create("Monitor");
    NamedMutex b = NamedMutex::create("monitor");
    NamedMutex c = NamedMutex::create("Global\\Monitor");
    NamedMutex d = NamedMutex::create("Global/Monitor");
    NamedMutex e = NamedMutex::create("Global%5CMonitor");
    EXPECT_TRUE(a.owned());
    EXPECT_TRUE(b.owned());
    EXPECT_TRUE(c.owned());
    EXPECT_TRUE(d.owned());
    EXPECT_TRUE(e.owned());
    // This is the same name as c, so it finds c's lock rather than making a seventh file.
    EXPECT_TRUE(NamedMutex::create("Global\\Monitor").alreadyExisted());

    // Every lock file lies in the root's mutex folder, whatever the name holds.
    NamedMutex f = NamedMutex::create("..\\../..//x");
    EXPECT_TRUE(f.owned());
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root.dir())) {
        if (entry.path().extension() != ".lock") continue;
        ++files;
        EXPECT_EQ(entry.path().parent_path(), root.dir() / ".kvx" / "mutex") << entry.path();
    }
    // Six distinct names, a to f, give six lock files.
    EXPECT_EQ(files, 6);
}

TEST(NamedMutex, LongNamesStayDistinct) {
    TempMachineRoot root;
    // A 1000-character name is longer than one file name may be on common Linux file systems. Yet
    // the two names, which differ only in their last character, must stay apart.
    std::string base(1000, 'n');
    NamedMutex a = NamedMutex::create(base + "1");
    NamedMutex b = NamedMutex::create(base + "2");
    EXPECT_TRUE(a.owned());
    EXPECT_TRUE(b.owned());
    EXPECT_TRUE(NamedMutex::create(base + "1").alreadyExisted());
}

TEST(NamedMutex, MovedMutexKeepsOwnership) {
    TempMachineRoot root;
    NamedMutex first = NamedMutex::create(kName);
    NamedMutex moved = std::move(first);
    EXPECT_TRUE(moved.owned());
    EXPECT_TRUE(NamedMutex::create(kName).alreadyExisted());
    NamedMutex other = NamedMutex::create("other");
    other = std::move(moved);  // releases "other", takes over kName
    EXPECT_TRUE(other.owned());
    // The move assignment released "other", so it can be taken again.
    EXPECT_TRUE(NamedMutex::create("other").owned());
    EXPECT_TRUE(NamedMutex::create(kName).alreadyExisted());
}

TEST(NamedMutex, HeldByAnotherProcessUntilItLetsGo) {
    TempMachineRoot root;
    Holder child(kName);
    ASSERT_TRUE(child.childOwns());
    NamedMutex mine = NamedMutex::create(kName);
    EXPECT_TRUE(mine.alreadyExisted());
    child.letGo();
    EXPECT_TRUE(NamedMutex::create(kName).owned());
}

TEST(NamedMutex, HolderKilledReleasesIt) {
    TempMachineRoot root;
    Holder child(kName);
    ASSERT_TRUE(child.childOwns());
    EXPECT_TRUE(NamedMutex::create(kName).alreadyExisted());
    // The lock must come free when its holder dies without releasing it.
    child.kill();
    NamedMutex mine = NamedMutex::create(kName);
    EXPECT_TRUE(mine.owned());

    // And now the other way round: a new process finds it taken.
    Holder late(kName);
    EXPECT_FALSE(late.childOwns());
}

TEST(NamedMutex, ProgramsStartedByTheHolderDoNotKeepIt) {
    TempMachineRoot root;
    NamedMutex mine = NamedMutex::create(kName);
    ASSERT_TRUE(mine.owned());
    Pipe stdinOfChild;
    // Closed by the child's exec: reading it to its end waits until the program runs.
    int execDone[2];
    // O_CLOEXEC closes the write end in the child at exec. The read below therefore returns 0 only
    // once sh is running or the child has exited.
    ASSERT_EQ(::pipe2(execDone, O_CLOEXEC), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(stdinOfChild.fds[0], 0);
        stdinOfChild.closeWrite();
        ::close(execDone[0]);
        ::execl("/bin/sh", "sh", "-c", "read line", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(execDone[1]);
    char ignored;
    EXPECT_EQ(::read(execDone[0], &ignored, 1), 0);
    ::close(execDone[0]);
    stdinOfChild.closeRead();
    // The mutex is released while sh, started after the mutex was taken, still runs.
    mine.release();
    // The started program still runs (waiting on its input), yet the mutex is free.
    EXPECT_TRUE(NamedMutex::create(kName).owned());
    // End of input lets sh's read finish, so sh exits before waitpid reaps it.
    stdinOfChild.closeWrite();
    int status = 0;
    ::waitpid(pid, &status, 0);
}

TEST(NamedMutex, UnusableRootIsAFailureNotAnotherInstance) {
    TempMachineRoot root;
    kvx::test::EnvGuard guard({"KVX520_ROOT"});
    std::ofstream(root.dir() / "plain-file") << "x";
    // A plain file as root makes the mutex folder impossible to create.
    selectMachineRoot(root.dir() / "plain-file");
    NamedMutex mutex = NamedMutex::create(kName);
    EXPECT_FALSE(mutex.owned());
    EXPECT_FALSE(mutex.alreadyExisted());
    EXPECT_TRUE(mutex.failed());
}

TEST(NamedMutex, UnnamedMutexIsAlwaysOwn) {
    TempMachineRoot root;
    // An empty name gives each create its own unshared mutex.
    NamedMutex a = NamedMutex::create("");
    NamedMutex b = NamedMutex::create("");
    EXPECT_TRUE(a.owned());
    EXPECT_TRUE(b.owned());
}

}  // namespace
}  // namespace kvx::platform
