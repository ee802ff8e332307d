// Working files for their owner only: mode 0600 whatever the umask, nothing at the name is
// reused or followed, and a disk that takes nothing is reported.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fs/private_file.h"
#include "support/temp_machine_root.h"

namespace kvx::platform {
namespace {

namespace fs = std::filesystem;

// Uses lstat so that a link at the name reports its own mode rather than its target's. Masking
// with 07777 drops the file-type bits and keeps permission, setuid, setgid and sticky bits, so a
// result of 0600 means nothing else is set.
mode_t modeOf(const fs::path& file) {
    struct stat st {};
    EXPECT_EQ(::lstat(file.c_str(), &st), 0) << file;
    return st.st_mode & 07777;
}

// Reads every byte as stored; a file that cannot be opened yields an empty string.
std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Swaps the process umask for the given one and puts the earlier mask back when the scope ends.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

constexpr std::array<std::uint8_t, 3> kBytes{'a', 'b', 'c'};

TEST(PrivateFile, MadeForItsOwnerOnlyWhateverLayAtTheName) {
    test::TempMachineRoot root;
    // With a zero umask nothing is taken away at creation, so a 0600 seen below can only come from
    // PrivateFile itself.
    const ScopedUmask open(0);
    const fs::path target = root.dir() / "someone-elses.txt";
    // The link planted in the third case points here, and this text must still be intact after
    // PrivateFile writes through the same name.
    std::ofstream(target) << "keep me";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> before;
    };
    const std::vector<Case> cases = {
        {"nothing there", [](const fs::path&) {}},
        {"a file readable by all", [](const fs::path& at) {
             std::ofstream(at) << "an earlier page";
             fs::permissions(at, fs::perms::all);
         }},
        {"a link planted there", [&](const fs::path& at) { fs::create_symlink(target, at); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = root.dir() / "page.bmp";
        c.before(file);
        {
            PrivateFile made(file, PrivateFile::Mode::Create);
            ASSERT_TRUE(made.ok());
            // Checked on the open file before any byte is written, as well as again after close.
            EXPECT_EQ(modeOf(file), 0600u) << "while the file is being written";
            EXPECT_TRUE(made.write(kBytes));
            EXPECT_TRUE(made.close());
        }
        EXPECT_FALSE(fs::is_symlink(file));
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_EQ(contents(file), "abc");
        EXPECT_EQ(contents(target), "keep me");
        {
            PrivateFile more(file, PrivateFile::Mode::Append);
            EXPECT_TRUE(more.write(kBytes));
            EXPECT_TRUE(more.close());
        }
        EXPECT_EQ(contents(file), "abcabc");
        removeWorkingFile(file);
        // symlink_status looks at the name itself, so a dangling link left behind would still
        // count as existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    }
}

TEST(PrivateFile, FailuresAreReported) {
    test::TempMachineRoot root;
    // A folder at the name is not a working file: it is neither removed nor written.
    const fs::path folder = root.dir() / "RedFile001.jbg";
    fs::create_directories(folder / "x");
    EXPECT_FALSE(PrivateFile(folder, PrivateFile::Mode::Create).ok());
    removeWorkingFile(folder);
    EXPECT_TRUE(fs::is_directory(folder / "x"));
    // Appending follows no link, and needs the file.
    const fs::path link = root.dir() / "link.bmp";
    fs::create_symlink(root.dir() / "target.bmp", link);
    std::ofstream(root.dir() / "target.bmp") << "x";
    EXPECT_FALSE(PrivateFile(link, PrivateFile::Mode::Append).ok());
    EXPECT_FALSE(PrivateFile(root.dir() / "missing.bmp", PrivateFile::Mode::Append).ok());
    // A disk that takes nothing.
    PrivateFile full("/dev/full", PrivateFile::Mode::Append);
    // On Linux, /dev/full opens normally but every write to it fails as if the disk were full, so
    // the failure shows only at write.
    ASSERT_TRUE(full.ok());
    EXPECT_FALSE(full.write(kBytes));
    // After a failed write the object stays failed, and close reports the failure too.
    EXPECT_FALSE(full.ok());
    EXPECT_FALSE(full.close());
}

}  // namespace
}  // namespace kvx::platform
