/*
 * Implements the keyed database and its record sets over SQLCipher's SQLite API. Database owns a
 * shared Handle holding the connection and a transaction flag. Each Recordset from openTable
 * shares that Handle, so the connection closes only when the Database and every record set from it
 * have let go. Opening and creating run a fixed sequence of file check, open, key and key check,
 * and return a Database carrying the failing Status instead of a connection. Statements go through
 * prepare, run and bindText, which turn engine codes into a Status with fromEngine.
 */
#include "platform/db/database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/fs/paths.h"

#ifndef SQLITE_HAS_CODEC
#error "the database family needs SQLCipher's keyed API (SQLITE_HAS_CODEC)"
#endif

namespace kvx::platform::db {

namespace fs = std::filesystem;

// Shared by a Database and its record sets; the destructor runs when the last owner releases it,
// and the transaction flag lives here with the connection.
struct Database::Handle {
    sqlite3* db = nullptr;
    bool inTransaction = false;
    ~Handle() {
        // Closing with a transaction still open rolls it back.
        if (db != nullptr) sqlite3_close_v2(db);
    }
};

namespace {

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

Status fromEngine(int rc) {
    // Masking with 0xff keeps the primary code of an extended one. SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xff is 5 (SQLITE_BUSY), so it maps to Busy. ROW and DONE count as success because
    // they are normal results of a step.
    switch (rc & 0xff) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE: return Status::Ok;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return Status::Busy;
        case SQLITE_NOTADB: return Status::WrongPassword;
        default: return Status::Failed;
    }
}

// A table or column name as a quoted identifier: it can only ever name something.
std::string quoteIdentifier(std::string_view name) {
    // Each double quote is doubled inside the quotes, so a"b becomes "a""b" and cannot end the
    // identifier early.
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

bool validName(std::string_view name) { return !name.empty() && name.find('\0') == std::string_view::npos; }

// Folds only A to Z; every other byte, including UTF-8 sequences, must match exactly, so "Job"
// equals "JOB".
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

Status prepare(sqlite3* db, std::string_view sql, Statement& out) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
    // The statement is stored even when preparing fails, so whatever the engine handed back is
    // finalized by out.
    out.reset(raw);
    return fromEngine(rc);
}

// Runs a statement that takes no parameters and returns no rows we need.
Status run(sqlite3* db, std::string_view sql) {
    Statement statement;
    if (Status s = prepare(db, sql, statement); s != Status::Ok) return s;
    int rc;
    do {
        rc = sqlite3_step(statement.get());
    } while (rc == SQLITE_ROW);
    return fromEngine(rc);
}

Status bindText(sqlite3_stmt* statement, int index, std::string_view text) {
    // SQLITE_TRANSIENT makes the engine copy the text, so the view need not outlive the call.
    return fromEngine(sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                                        SQLITE_TRANSIENT));
}

Status applyKey(sqlite3* db, std::string_view password) {
    if (password.empty()) return Status::Ok;  // an unkeyed file, as an empty connect password means
    return fromEngine(sqlite3_key(db, password.data(), static_cast<int>(password.size())));
}

// Reading the schema is the first access that needs the key: a wrong one fails here and
// nowhere later.
Status checkKey(sqlite3* db) {
    Statement statement;
    // count(*) over the schema yields exactly one row once the pages can be read, so anything but
    // a row means a wrong key or a file that is not a database.
    if (Status s = prepare(db, "SELECT count(*) FROM sqlite_master", statement); s != Status::Ok) return s;
    const int rc = sqlite3_step(statement.get());
    return rc == SQLITE_ROW ? Status::Ok : fromEngine(rc);
}

// Whether the engine we are linked to really encrypts (a plain engine would accept the key
// call and write clear text).
bool engineEncrypts(sqlite3* db) {
    Statement statement;
    if (prepare(db, "PRAGMA cipher_version", statement) != Status::Ok) return false;
    if (sqlite3_step(statement.get()) != SQLITE_ROW) return false;
    const unsigned char* version = sqlite3_column_text(statement.get(), 0);
    return version != nullptr && version[0] != '\0';
}

bool regularFileExists(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec);
}

}  // namespace

const char* statusName(Status status) {
    switch (status) {
        case Status::Ok: return "ok";
        case Status::NotFound: return "not found";
        case Status::AlreadyExists: return "already exists";
        case Status::WrongPassword: return "wrong password or not a database";
        case Status::Busy: return "busy";
        case Status::NoSuchTable: return "no such table";
        case Status::NoSuchColumn: return "no such column";
        case Status::NoRecord: return "no new record";
        case Status::Failed: return "failed";
    }
    return "failed";
}

Database::Database(std::shared_ptr<Handle> handle, Status status) : handle_(std::move(handle)), status_(status) {}
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;
Database::~Database() = default;

bool Database::isOpen() const { return handle_ != nullptr && status_ == Status::Ok; }

Database Database::open(std::string_view windowsPath, std::string_view password, const OpenOptions& options) {
    if (windowsPath.empty()) return Database(nullptr, Status::NotFound);
    return openPath(hostPath(windowsPath), password, options);
}

Database Database::openHostFile(const fs::path& file, std::string_view password, const OpenOptions& options) {
    return openPath(file, password, options);
}

Database Database::openPath(const fs::path& file, std::string_view password, const OpenOptions& options) {
    // Opening must never make a file: a missing database is an error, not a new empty log.
    if (!regularFileExists(file)) return Database(nullptr, Status::NotFound);
    auto handle = std::make_shared<Handle>();
    // SQLITE_OPEN_READWRITE without SQLITE_OPEN_CREATE keeps the engine from making a file that
    // vanished after the check above.
    const int rc = sqlite3_open_v2(file.c_str(), &handle->db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) return Database(nullptr, rc == SQLITE_CANTOPEN ? Status::NotFound : fromEngine(rc));
    if (Status s = applyKey(handle->db, password); s != Status::Ok) return Database(nullptr, s);
    // A negative time-out is clamped to zero, which turns waiting off, so a locked file answers
    // Busy at once.
    sqlite3_busy_timeout(handle->db, options.busyTimeoutMs < 0 ? 0 : options.busyTimeoutMs);
    if (Status s = checkKey(handle->db); s != Status::Ok) return Database(nullptr, s);
    return Database(std::move(handle), Status::Ok);
}

Database Database::create(std::string_view windowsPath, std::string_view password) {
    if (windowsPath.empty()) return Database(nullptr, Status::NotFound);
    return createPath(hostPath(windowsPath), password);
}

Database Database::createHostFile(const fs::path& file, std::string_view password) {
    return createPath(file, password);
}

Database Database::createPath(const fs::path& file, std::string_view password) {
    // Checked before anything touches the disk, so an empty password leaves no file behind.
    if (password.empty()) return Database(nullptr, Status::Failed);
    // An empty file is an empty database; making it with O_EXCL is what refuses an existing one.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // EEXIST gives AlreadyExists; every other open error, such as a missing directory or no
    // permission, is reported as NotFound.
    if (fd < 0) return Database(nullptr, errno == EEXIST ? Status::AlreadyExists : Status::NotFound);
    ::close(fd);

    // Every failure after the file was made goes through here, so a failed create removes the file
    // and leaves the path free for another attempt.
    auto fail = [&](Status s) {
        std::error_code ignored;
        fs::remove(file, ignored);
        return Database(nullptr, s);
    };
    auto handle = std::make_shared<Handle>();
    const int rc = sqlite3_open_v2(file.c_str(), &handle->db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        // Each failure path releases the handle before calling fail, so the connection is closed
        // before its file is removed.
        handle.reset();
        return fail(fromEngine(rc));
    }
    if (Status s = applyKey(handle->db, password); s != Status::Ok) {
        handle.reset();
        return fail(s);
    }
    // A connection that would not encrypt is refused before the first page is written, so no
    // clear-text database is left.
    if (!engineEncrypts(handle->db)) {
        handle.reset();
        return fail(Status::Failed);
    }
    // Writes the first (encrypted) page, so the file is a keyed database from now on.
    if (Status s = run(handle->db, "PRAGMA user_version = 0"); s != Status::Ok) {
        handle.reset();
        return fail(s);
    }
    if (Status s = checkKey(handle->db); s != Status::Ok) {
        handle.reset();
        return fail(s);
    }
    return Database(std::move(handle), Status::Ok);
}

Status Database::createTextTable(std::string_view table, std::span<const std::string_view> columns) {
    if (!isOpen()) return Status::Failed;
    if (!validName(table) || columns.empty()) return Status::Failed;
    // For table log with columns a and b the text becomes CREATE TABLE "log" ("a" TEXT, "b" TEXT).
    std::string sql = "CREATE TABLE " + quoteIdentifier(table) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!validName(columns[i])) return Status::Failed;
        if (i > 0) sql += ", ";
        sql += quoteIdentifier(columns[i]);
        sql += " TEXT";
    }
    sql += ")";
    return run(handle_->db, sql);
}

Recordset Database::openTable(std::string_view table) {
    if (!isOpen()) return Recordset(nullptr, std::string(table), {}, Status::Failed);
    if (!validName(table)) return Recordset(nullptr, std::string(table), {}, Status::NoSuchTable);

    Statement lookup;
    // The name is bound, not spliced in, and compared with NOCASE, so asking for LOG finds a table
    // stored as log; views are found too.
    Status s = prepare(handle_->db,
                       "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?1 COLLATE NOCASE",
                       lookup);
    if (s == Status::Ok) s = bindText(lookup.get(), 1, table);
    if (s != Status::Ok) return Recordset(nullptr, std::string(table), {}, s);
    const int found = sqlite3_step(lookup.get());
    if (found == SQLITE_DONE) return Recordset(nullptr, std::string(table), {}, Status::NoSuchTable);
    if (found != SQLITE_ROW) return Recordset(nullptr, std::string(table), {}, fromEngine(found));
    // From here on the schema's own spelling is used, so the record set names the table as it was
    // created.
    std::string storedName = reinterpret_cast<const char*>(sqlite3_column_text(lookup.get(), 0));

    Statement select;
    // Only prepared, never stepped: preparing is enough to learn the result's column names, and
    // the statement is finalized on return.
    s = prepare(handle_->db, "SELECT * FROM " + quoteIdentifier(storedName), select);
    if (s != Status::Ok) return Recordset(nullptr, storedName, {}, s);
    std::vector<std::string> columns;
    const int count = sqlite3_column_count(select.get());
    for (int i = 0; i < count; ++i) columns.emplace_back(sqlite3_column_name(select.get(), i));
    // The record set shares the handle, so it keeps the connection open even if the Database is
    // closed first.
    return Recordset(handle_, std::move(storedName), std::move(columns), Status::Ok);
}

Status Database::begin() {
    if (!isOpen() || handle_->inTransaction) return Status::Failed;
    // Takes the write lock now, so a busy file shows before anything is added.
    Status s = run(handle_->db, "BEGIN IMMEDIATE");
    // The flag is set only when BEGIN succeeded, so a Busy begin leaves nothing to commit or roll
    // back.
    if (s == Status::Ok) handle_->inTransaction = true;
    return s;
}

Status Database::commit() {
    if (!isOpen() || !handle_->inTransaction) return Status::Failed;
    Status s = run(handle_->db, "COMMIT");
    if (s == Status::Ok) {
        handle_->inTransaction = false;
    } else {
        // A failed COMMIT is rolled back, which also clears the flag, so the caller gets the error
        // with no transaction left open.
        rollback();
    }
    return s;
}

void Database::rollback() {
    if (!isOpen() || !handle_->inTransaction) return;
    // The result is not checked; the flag is cleared regardless, so a later begin is allowed.
    run(handle_->db, "ROLLBACK");
    handle_->inTransaction = false;
}

Status Database::changePassword(std::string_view newPassword) {
    if (!isOpen() || handle_->inTransaction) return Status::Failed;
    // An empty key would decrypt the file in place.
    if (newPassword.empty()) return Status::Failed;
    // The file is taken for this connection alone before a page is touched: a reader or
    // writer elsewhere makes the change fail (Busy) instead of racing it. The lock stays
    // until the connection closes.
    if (Status s = run(handle_->db, "PRAGMA locking_mode = EXCLUSIVE"); s != Status::Ok) return s;
    // An empty exclusive transaction takes the lock that the exclusive locking mode then keeps; a
    // lock held elsewhere past the time-out ends as Busy.
    if (Status s = run(handle_->db, "BEGIN EXCLUSIVE"); s != Status::Ok) return s;
    if (Status s = run(handle_->db, "COMMIT"); s != Status::Ok) {
        run(handle_->db, "ROLLBACK");
        return s;
    }
    // The engine rewrites every page under the new key in one journaled transaction of its
    // own: a failure part way rolls back to the file under the old key.
    const int rc = sqlite3_rekey(handle_->db, newPassword.data(), static_cast<int>(newPassword.size()));
    // A failing code whose low byte maps to Ok, such as SQLITE_ROW (100), would read as success,
    // so it is reported as Failed.
    if (rc != SQLITE_OK) return fromEngine(rc) == Status::Ok ? Status::Failed : fromEngine(rc);
    // The key in use is the new one only when a page read through it makes sense.
    return checkKey(handle_->db);
}

void Database::close() {
    // Releases only this object's share of the handle; record sets opened from it keep the
    // connection alive until they close too.
    handle_.reset();
    status_ = Status::Failed;
}

Recordset::Recordset(std::shared_ptr<Database::Handle> handle, std::string table, std::vector<std::string> columns,
                     Status status)
    : handle_(std::move(handle)), table_(std::move(table)), columns_(std::move(columns)), status_(status) {}

void Recordset::addNew() {
    if (!isOpen()) return;
    editing_ = true;
    // Both vectors are sized to the column list and cleared, so calling addNew again discards
    // fields set for an earlier unsaved record.
    set_.assign(columns_.size(), false);
    values_.assign(columns_.size(), std::string());
}

Status Recordset::setField(std::string_view column, std::string_view value) {
    if (!isOpen()) return Status::Failed;
    if (!editing_) return Status::NoRecord;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (equalsIgnoringAsciiCase(columns_[i], column)) {
            set_[i] = true;
            values_[i] = std::string(value);
            return Status::Ok;
        }
    }
    return Status::NoSuchColumn;
}

Status Recordset::update() {
    if (!isOpen()) return Status::Failed;
    if (!editing_) return Status::NoRecord;
    std::string names;
    std::string places;
    int bound = 0;
    // Only set columns are named: for columns a, b and c with a and c set, names is "a", "c" and
    // places is ?1, ?2.
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (!set_[i]) continue;
        if (bound > 0) {
            names += ", ";
            places += ", ";
        }
        ++bound;
        names += quoteIdentifier(columns_[i]);
        places += "?" + std::to_string(bound);
    }
    // With nothing set the record is inserted with DEFAULT VALUES, so every column takes its
    // default, NULL for tables made by createTextTable.
    const std::string sql = bound == 0
                                ? "INSERT INTO " + quoteIdentifier(table_) + " DEFAULT VALUES"
                                : "INSERT INTO " + quoteIdentifier(table_) + " (" + names + ") VALUES (" + places + ")";
    Statement insert;
    if (Status s = prepare(handle_->db, sql, insert); s != Status::Ok) return s;
    int index = 0;
    // Same order and same counter as the loop that numbered the placeholders, so the n-th set
    // column binds to ?n.
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (!set_[i]) continue;
        if (Status s = bindText(insert.get(), ++index, values_[i]); s != Status::Ok) return s;
    }
    const int rc = sqlite3_step(insert.get());
    if (rc != SQLITE_DONE) return fromEngine(rc) == Status::Ok ? Status::Failed : fromEngine(rc);
    // Editing ends only after a successful insert, so a failed update keeps the fields for another
    // try.
    editing_ = false;
    return Status::Ok;
}

void Recordset::close() {
    handle_.reset();
    status_ = Status::Failed;
    editing_ = false;
}

}  // namespace kvx::platform::db
