/*
 * Builds a scratch machine for the audit logger tests. LoggerMachine maps Windows paths onto its
 * TempMachineRoot through host(), links the built USB or network logger into the program folder,
 * and makes a keyed PRINTDOC database with raw SQLCipher calls. It writes the locator and the job
 * record through the profile helpers. Tests call setUp (or its three steps), then writeRecord and
 * runLogger for each job, and check rows, logResult and the pending files. sampleRecord,
 * expectedRow and asRow turn one job's fields into the row the database should then hold.
 */
#include "auditlog/logger_fixture.h"

#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>

#include "common/shared_state.h"
#include "platform/fs/paths.h"
#include "platform/profile/profile.h"

extern char** environ;

namespace kvx::test {

namespace fs = std::filesystem;

// Returns the child's exit status, or -1 when posix_spawn fails, when waitpid does not report this
// child, or when the child ended without a normal exit. posix_spawn does no PATH search, so
// program must name the file itself.
int runProgram(const fs::path& program, const std::vector<std::string>& args) {
    // storage owns the texts and outlives the spawn, because argv only borrows pointers into it;
    // argv[0] is the program path and a nullptr closes the list as exec requires.
    std::vector<std::string> storage;
    storage.push_back(program.string());
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

LoggerMachine::LoggerMachine() = default;

void LoggerMachine::installLogger(const BuildProfile& profile) {
    // The program is chosen by build alone: the USB logger for Build::Usb and the network logger
    // for every other build.
    const fs::path built = profile.build == Build::Usb ? KVX_USB_LOGGER : KVX_NETWORK_LOGGER;
    const fs::path installed = root_.host(platform::joinWindowsPath(state::programFolder(), profile.auditLoggerFile));
    fs::create_directories(installed.parent_path());
    // create_symlink throws when the link already exists, so each profile's logger can be
    // installed only once per machine.
    fs::create_symlink(built, installed);
}

std::string LoggerMachine::databaseWindowsPath(const BuildProfile& profile) const {
    return "D:\\PrintLog\\" + std::string(profile.auditDatabaseFile);
}

fs::path LoggerMachine::databaseFile(const BuildProfile& profile) const {
    return root_.host(databaseWindowsPath(profile));
}

fs::path LoggerMachine::pendingFile(const BuildProfile& profile) const {
    // The suffix goes on the Windows path before mapping, so for a database file X.MDB this is the
    // host form of D:\PrintLog\X.MDB.pending.
    return root_.host(databaseWindowsPath(profile) + ".pending");
}

fs::path LoggerMachine::programFolderPendingFile(const BuildProfile& profile) const {
    return root_.host(platform::joinWindowsPath(state::programFolder(), profile.auditDatabaseFile) + ".pending");
}

std::string LoggerMachine::logResult(const BuildProfile& profile) const {
    return platform::profile::readText(state::sharedStatePath(profile), "PRINT", "LogResult", "<missing>", 1024);
}

void LoggerMachine::createDatabase(const BuildProfile& profile, const std::string& password) {
    const fs::path file = databaseFile(profile);
    fs::create_directories(file.parent_path());
    // Plain CREATE TABLE fails when the table is already there, so calling this twice for one
    // profile throws.
    const bool made = rawCreate(file, password,
                                "CREATE TABLE PRINTDOC (\"用户名\" TEXT, \"计算机名\" TEXT, \"文件名\" TEXT, "
                                "\"打印时间\" TEXT, \"打印页数\" TEXT, \"打印份数\" TEXT, \"打印结果\" TEXT)");
    if (!made) throw std::runtime_error("cannot make the test database");
}

void LoggerMachine::writeLocator(const BuildProfile& profile, const std::string& databasePath) {
    platform::profile::writeText(state::driverSharedStatePath(profile, kLoggerEnvironment), "FAX", "PrintLog",
                                 databasePath);
}

void LoggerMachine::writeRecord(const BuildProfile& profile, const JobFields& fields) {
    const std::string file = state::sharedStatePath(profile);
    // An unset field writes nothing, so a key written by an earlier call keeps its old value.
    auto put = [&](const char* key, const std::optional<std::string>& value) {
        if (value) platform::profile::writeText(file, "PRINT", key, *value);
    };
    put("UserName", fields.user);
    put("ComputerName", fields.computer);
    put("strDocmentName", fields.document);
    put("strPrintTime", fields.time);
    put("PageNum", fields.pages);
    put("Copies", fields.copies);
    put("PrintResult", fields.result);
}

void LoggerMachine::setUp(const BuildProfile& profile, const std::string& password) {
    installLogger(profile);
    // createDatabase throws before the locator is written, so a failed setUp never points the
    // locator at a database it did not make.
    createDatabase(profile, password);
    writeLocator(profile, databaseWindowsPath(profile));
}

int LoggerMachine::runLogger(const BuildProfile& profile) {
    // Runs the installed link rather than the built file, with no arguments.
    return runProgram(root_.host(platform::joinWindowsPath(state::programFolder(), profile.auditLoggerFile)));
}

std::optional<std::vector<RawRow>> LoggerMachine::rows(const BuildProfile& profile, const std::string& password) const {
    return rawReadTable(databaseFile(profile), password, "PRINTDOC");
}

JobFields sampleRecord(const std::string& document) {
    return JobFields{
        .user = "zhang.wei",
        .computer = "ACCOUNTS-PC7",
        .document = document,
        .time = "2026年12月16日 09时05分41秒",
        .pages = "12",
        .copies = "3",
        .result = "成功",
    };
}

RawRow expectedRow(const JobFields& f) {
    // Missing texts become "" and missing counts become "0". For example, sampleRecord with pages
    // reset gives "0" in column 4.
    return RawRow{f.user.value_or(""),  f.computer.value_or(""), f.document.value_or(""), f.time.value_or(""),
                  f.pages.value_or("0"), f.copies.value_or("0"),  f.result.value_or("")};
}

auditlog::Row asRow(const JobFields& f) {
    const RawRow raw = expectedRow(f);
    auditlog::Row row;
    // expectedRow sets every entry, so value_or only bridges the optional column type to
    // auditlog::Row's plain texts.
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = raw[i].value_or("");
    return row;
}

}  // namespace kvx::test
