// An encrypted database file opened by path with a password: the store behind the print
// audit log. The file is SQLCipher (SQLite with a key); the password is the key passphrase,
// so the same file opens in the `sqlcipher` shell after "PRAGMA key = '<password>'".
//
// The operations are the few the audit log needs, in the shape of a record-set layer: open
// a file (never exclusive, never read-only, never created by opening), open a table as a
// record set, add a new record, set fields by column name, update. Values always travel as
// bound parameters; the only names that reach a statement are table and column names, and
// those are quoted as identifiers.
//
// Every operation reports a Status instead of raising; a failed step leaves the file as it
// was (an update runs inside a transaction of its own unless the caller holds one).
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::platform::db {

enum class Status {
    Ok,
    NotFound,       // no such file (opening never creates one)
    AlreadyExists,  // create: the file is already there
    WrongPassword,  // the key does not open the file, or the file is not a database
    Busy,           // another connection holds a lock for longer than the busy time-out
    NoSuchTable,
    NoSuchColumn,
    NoRecord,       // setField/update without addNew
    Failed,         // any other engine or file error
};

const char* statusName(Status status);

struct OpenOptions {
    // How long to wait for another connection's lock before giving up with Busy.
    int busyTimeoutMs = 2000;
};

class Recordset;

class Database {
public:
    // Opens an existing database (Windows path, or host path for the *HostFile forms).
    static Database open(std::string_view windowsPath, std::string_view password, const OpenOptions& options = {});
    static Database openHostFile(const std::filesystem::path& file, std::string_view password,
                                 const OpenOptions& options = {});
    // Makes a new, empty, encrypted database file. Refuses an existing file (AlreadyExists)
    // and an empty password: an unkeyed file would hold the log in clear text.
    static Database create(std::string_view windowsPath, std::string_view password);
    static Database createHostFile(const std::filesystem::path& file, std::string_view password);

    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    ~Database();

    bool isOpen() const;
    // Outcome of the open or create.
    Status status() const { return status_; }

    // A table whose columns all hold text, in the order given.
    Status createTextTable(std::string_view table, std::span<const std::string_view> columns);

    // "Select * from <table>" as an updatable record set.
    Recordset openTable(std::string_view table);

    // An explicit transaction around several updates; the record sets then commit nothing
    // on their own. A Database going away with a transaction open rolls it back.
    Status begin();
    Status commit();
    void rollback();

    // Re-keys the whole file with a new password. The connection first takes the file for
    // itself (Busy while another connection reads or writes it) and keeps it until closed;
    // the pages are then rewritten in one transaction, so on any failure the file still
    // opens with the old password and not with the new one.
    Status changePassword(std::string_view newPassword);

    void close();

private:
    struct Handle;
    friend class Recordset;
    Database(std::shared_ptr<Handle> handle, Status status);
    static Database openPath(const std::filesystem::path& file, std::string_view password,
                             const OpenOptions& options);
    static Database createPath(const std::filesystem::path& file, std::string_view password);

    std::shared_ptr<Handle> handle_;
    Status status_;
};

// One table opened for adding records. Column names compare without regard to ASCII
// letter case, as the record-set layer of the original platform does.
class Recordset {
public:
    bool isOpen() const { return status_ == Status::Ok; }
    Status status() const { return status_; }
    const std::vector<std::string>& columns() const { return columns_; }

    // Starts a new record with every field unset (stored as NULL unless set).
    void addNew();
    Status setField(std::string_view column, std::string_view value);
    // Inserts the new record.
    Status update();
    void close();

private:
    friend class Database;
    Recordset(std::shared_ptr<Database::Handle> handle, std::string table, std::vector<std::string> columns,
              Status status);

    std::shared_ptr<Database::Handle> handle_;
    std::string table_;
    std::vector<std::string> columns_;
    Status status_;
    bool editing_ = false;
    std::vector<bool> set_;
    std::vector<std::string> values_;
};

}  // namespace kvx::platform::db
