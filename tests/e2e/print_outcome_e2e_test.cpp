// What a job that goes wrong leaves behind, end to end: the kvx520 program prints through the
// real render plug-in, which starts the real audit logger; the audit database is read as any
// other program would, with its password. A failed job exits 1, sends nothing, and its row is
// not "成功"; concurrent jobs each get their own row; no printed page is left in the Temp folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "auditlog/raw_sqlcipher.h"
#include "common/build_profile.h"
#include "common/shared_state.h"
#include "e2e/e2e_support.h"
#include "platform/fs/paths.h"
#include "platform/net/tcp.h"
#include "platform/process/program_run.h"
#include "platform/profile/profile.h"
#include "support/temp_machine_root.h"

namespace kvx::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDatabasePassword = "30497712";  // the installation's initial password

// An A6 page at 300 dpi with a black bar and a red one (red prints black in monochrome jobs).
Picture barPage() {
    Picture page(1240, 1748);
    page.fill(200, 300, 600, 80, 1);
    page.fill(200, 600, 600, 80, 2);
    return page;
}

class PrintOutcome : public ::testing::Test {
protected:
    PrintOutcome() {
        writePbm(path("page.pbm"), barPage());
        writePpm(path("page.ppm"), barPage());
        installAuditLog();
    }

    fs::path path(const std::string& name) const { return root_.dir() / name; }
    fs::path tempFolder() const { return root_.host(platform::knownFolderPath(platform::KnownFolder::Temp)); }

    RunResult print(std::vector<std::string> args) {
        args.insert(args.begin(), {"--root", root_.dir().string(), "print", "--paper", "A6", "--dpi", "300"});
        return runKvx520(args);
    }

    // The audit logger and an empty audit database, as the installer leaves them.
    void installAuditLog() {
        const fs::path logger =
            root_.host(platform::joinWindowsPath(state::programFolder(), usbProfile().auditLoggerFile));
        fs::create_directories(logger.parent_path());
        fs::create_symlink(KVX_USB_LOGGER, logger);
        const std::string file = "D:\\PrintLog\\" + std::string(usbProfile().auditDatabaseFile);
        database_ = root_.host(file);
        fs::create_directories(database_.parent_path());
        ASSERT_EQ(platform::runProgramAndWait({KVX_MAKE_AUDITDB, database_.string()}).exitStatus, 0);
        const std::string locator = state::driverSharedStatePath(usbProfile(), platform::kEnvironmentX86);
        fs::create_directories(root_.host(locator).parent_path());
        platform::profile::writeText(locator, state::fax::kSection, state::fax::kPrintLog, file);
    }

    std::vector<test::RawRow> rows() const {
        auto read = test::rawReadTable(database_, kDatabasePassword, "PRINTDOC");
        EXPECT_TRUE(read.has_value()) << "the audit database cannot be read with its password";
        return read.value_or(std::vector<test::RawRow>{});
    }

    // Files of ours in the Temp folder: plane bitmaps and coded planes or pages.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(tempFolder(), ec)) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".bmp" || ext == ".jbg") found.push_back(entry.path().filename().string());
        }
        return found;
    }

    test::TempMachineRoot root_;
    fs::path database_;
};

std::string cell(const test::RawRow& row, std::size_t column) {
    return column < row.size() ? row[column].value_or("<null>") : "<none>";
}

// Each way a job can go wrong exits 1, delivers nothing, and leaves a row that says so.
TEST_F(PrintOutcome, AFailedJobExitsOneSendsNothingAndItsRowIsNotASuccess) {
    std::uint16_t closedPort = 0;
    {
        auto listener = platform::net::TcpListener::listenLoopback(0);
        ASSERT_NE(listener, nullptr);
        closedPort = listener->port();
    }  // nobody listens there now
    std::ofstream(path("short.pbm"), std::ios::binary) << "P4\n1240 1748\n" << std::string(100, '\0');
    std::ofstream(path("broken.pdf"), std::ios::binary) << "%PDF-1.4\nthis is no pdf at all\n";
    fs::create_directories(path("a-folder"));

    struct Case {
        const char* name;
        std::vector<std::string> args;   // the output and the input
        bool tempUnwritable;             // nothing can be made in the machine's Temp folder
        const char* pages;               // expected row; nullptr: no "成功" row, whatever else
        const char* result;
    };
    const std::string out = path("out.prn").string();
    const std::string page = path("page.pbm").string();
    const std::vector<Case> cases = {
        {"raster cut short", {"-o", out, path("short.pbm").string()}, false, "1", "停止"},
        {"Ghostscript fails", {"-o", out, path("broken.pdf").string()}, false, "0", "失败"},
        {"printer port closed", {"--port", "tcp:127.0.0.1:" + std::to_string(closedPort), page}, false, "1", "停止"},
        {"-o onto a folder", {"-o", path("a-folder").string(), page}, false, nullptr, nullptr},
        {"Temp unwritable, monochrome page", {"-o", out, page}, true, "0", "失败"},
        {"Temp unwritable, monochrome bands", {"--band-lines", "256", "-o", out, page}, true, "0", "失败"},
        {"Temp unwritable, colour", {"--color", "-o", out, path("page.ppm").string()}, true, "0", "失败"},
    };
    const fs::path temp = tempFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t rowsBefore = rows().size();
        if (c.tempUnwritable) {
            // As root no permission keeps a folder from being written: the Temp folder is made a
            // link to a folder where no file can be created.
            fs::remove_all(temp);
            fs::create_directory_symlink("/proc", temp);
        }
        const RunResult printed = print(c.args);
        if (c.tempUnwritable) {
            fs::remove(temp);
            fs::create_directories(temp);
        }
        EXPECT_EQ(printed.status, 1) << printed.err;
        EXPECT_FALSE(fs::exists(out)) << "a failed job left its output";
        EXPECT_TRUE(fs::is_directory(path("a-folder")));
        for (const auto& entry : fs::directory_iterator(root_.dir())) {
            EXPECT_NE(entry.path().extension(), ".part") << entry.path();
        }
        const auto after = rows();
        for (std::size_t i = rowsBefore; i < after.size(); ++i) EXPECT_NE(cell(after[i], 6), "成功");
        if (c.result != nullptr) {
            ASSERT_EQ(after.size(), rowsBefore + 1) << "one row for the job";
            EXPECT_EQ(cell(after.back(), 4), c.pages);
            EXPECT_EQ(cell(after.back(), 6), c.result);
        }
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }

    // The same machine prints a good job, and its row says so.
    const RunResult good = print({"-o", out, page});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_TRUE(fs::exists(out));
    const auto all = rows();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(cell(all.back(), 4), "1");
    EXPECT_EQ(cell(all.back(), 6), "成功");
}

// Ten pairs of jobs printed at once in one machine: every job has its own row, none is lost or
// written twice.
TEST_F(PrintOutcome, JobsPrintedAtOnceEachGetTheirOwnRow) {
    constexpr int kPairs = 10;
    std::vector<std::string> names;
    for (int pair = 0; pair < kPairs; ++pair) {
        std::vector<std::thread> jobs;
        std::vector<RunResult> results(2);
        for (int side = 0; side < 2; ++side) {
            const std::string name = "job-" + std::to_string(pair) + (side == 0 ? "-a" : "-b") + ".pbm";
            names.push_back(name);
            const std::string out = path(name + ".prn").string();
            jobs.emplace_back([this, &results, side, name, out] {
                results[side] = print({"--name", name, "-o", out, path("page.pbm").string()});
            });
        }
        for (auto& job : jobs) job.join();
        for (const auto& result : results) EXPECT_EQ(result.status, 0) << result.err;
    }
    const auto all = rows();
    ASSERT_EQ(all.size(), names.size());
    std::multiset<std::string> logged;
    for (const auto& row : all) {
        logged.insert(cell(row, 2));
        EXPECT_EQ(cell(row, 4), "1");
        EXPECT_EQ(cell(row, 6), "成功");
    }
    EXPECT_EQ(logged, std::multiset<std::string>(names.begin(), names.end()));
    EXPECT_FALSE(fs::exists(database_.string() + ".pending")) << "a row was kept back";
}

// Monochrome (whole page and bands) and colour jobs, and a failed one, leave no plane or coded
// file of theirs in the Temp folder, and never a file others can read while a page is made.
TEST_F(PrintOutcome, NoPrintedPageIsLeftInTheTempFolder) {
    // Something of someone else's that is no business of the job's stays.
    std::ofstream(tempFolder() / "other.txt") << "not ours";
    std::ofstream(path("short.ppm"), std::ios::binary) << "P6\n1240 1748\n255\n" << std::string(1000, '\x20');
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
    };
    const std::string out = path("out.prn").string();
    const std::vector<Case> cases = {
        {"monochrome page", {"-o", out, path("page.pbm").string()}, 0},
        {"monochrome bands", {"--band-lines", "300", "-o", out, path("page.pbm").string()}, 0},
        {"colour", {"--color", "-o", out, path("page.ppm").string()}, 0},
        {"failed colour", {"--color", "-o", out, path("short.ppm").string()}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult printed = print(c.args);
        EXPECT_EQ(printed.status, c.status) << printed.err;
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
        fs::remove(out);
    }
    EXPECT_TRUE(fs::exists(tempFolder() / "other.txt"));
}

}  // namespace
}  // namespace kvx::e2e
