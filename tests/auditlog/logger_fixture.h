// A machine with the audit logger of a build installed the way the installer leaves it:
// the program under its ".DLL" name in the program folder, the database locator in the
// driver folder, and an audit database in a print-log folder on drive D:.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "auditlog/audit_logger.h"
#include "auditlog/raw_sqlcipher.h"
#include "common/build_profile.h"
#include "support/temp_machine_root.h"

namespace kvx::test {

inline constexpr const char* kLoggerEnvironment = "Windows NT x86";
inline constexpr const char* kInitialPassword = "30497712";

// Runs a program with arguments, inheriting the environment (and so the machine root);
// returns its exit status, or -1 when it could not be started or did not exit normally.
int runProgram(const std::filesystem::path& program, const std::vector<std::string>& args = {});

struct JobFields {
    std::optional<std::string> user, computer, document, time, pages, copies, result;
};

class LoggerMachine {
public:
    LoggerMachine();

    TempMachineRoot& root() { return root_; }

    // The logger program of `profile` in the program folder (a link to the built program).
    void installLogger(const BuildProfile& profile);
    // "D:\PrintLog\<the build's database file>".
    std::string databaseWindowsPath(const BuildProfile& profile) const;
    std::filesystem::path databaseFile(const BuildProfile& profile) const;
    std::filesystem::path pendingFile(const BuildProfile& profile) const;
    // The build's pending file in the program folder, for rows the database folder cannot keep.
    std::filesystem::path programFolderPendingFile(const BuildProfile& profile) const;
    // [PRINT] LogResult as another program reads it ("<missing>" when there is none).
    std::string logResult(const BuildProfile& profile) const;
    // An empty PRINTDOC database keyed with `password`, made without the code under test.
    void createDatabase(const BuildProfile& profile, const std::string& password);
    // [FAX] PrintLog in the driver folder's shared state file.
    void writeLocator(const BuildProfile& profile, const std::string& databasePath);
    // [PRINT] in the program folder's shared state file; unset fields are left out.
    void writeRecord(const BuildProfile& profile, const JobFields& fields);
    // Installs the logger, makes the database and points the locator at it.
    void setUp(const BuildProfile& profile, const std::string& password = kInitialPassword);

    int runLogger(const BuildProfile& profile);
    std::optional<std::vector<RawRow>> rows(const BuildProfile& profile,
                                            const std::string& password = kInitialPassword) const;

private:
    TempMachineRoot root_;
};

// A full record with every text distinct, for checks of where each value lands.
JobFields sampleRecord(const std::string& document);
RawRow expectedRow(const JobFields& fields);
// The same as the logger's own row type.
auditlog::Row asRow(const JobFields& fields);

}  // namespace kvx::test
