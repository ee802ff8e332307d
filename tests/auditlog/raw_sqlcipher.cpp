/*
 * Reaches SQLCipher databases directly through the sqlite3 C API. openKeyed opens a file and
 * applies the key. rawReadTable and rawTableColumns each run one read-only query and return
 * nullopt on any failure; rawCreate runs SQL on a file it may create, and RawExclusiveLock holds
 * an exclusive transaction for its lifetime.
 */
#include "auditlog/raw_sqlcipher.h"

#include <sqlite3.h>

namespace kvx::test {

namespace {

sqlite3* openKeyed(const std::filesystem::path& file, std::string_view password, int flags) {
    sqlite3* db = nullptr;
    // sqlite3_open_v2 may hand back a handle even when it fails, so the handle is closed before
    // returning nullptr.
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    // The key is only checked when a statement first reads the file, so a wrong password shows up
    // as a failing prepare or step in the callers.
    if (sqlite3_key(db, password.data(), static_cast<int>(password.size())) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// Doubles every embedded double quote, so a"b becomes "a""b" and the name cannot end the
// identifier early.
std::string quoted(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::optional<std::vector<RawRow>> rawReadTable(const std::filesystem::path& file, std::string_view password,
                                                std::string_view table) {
    sqlite3* db = openKeyed(file, password, SQLITE_OPEN_READONLY);
    if (db == nullptr) return std::nullopt;
    sqlite3_stmt* statement = nullptr;
    // Ordering by rowid returns rows in insertion order, which the tests compare against printing
    // order.
    const std::string sql = "SELECT * FROM " + quoted(table) + " ORDER BY rowid";
    std::optional<std::vector<RawRow>> rows;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        // An empty table yields an empty vector; nullopt is kept for a database or table that
        // cannot be read.
        rows.emplace();
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            RawRow row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const unsigned char* text = sqlite3_column_text(statement, i);
                if (text == nullptr) {
                    row.emplace_back(std::nullopt);
                } else {
                    // Taking sqlite3_column_bytes after the text keeps the full length, embedded
                    // NULs included.
                    row.emplace_back(std::string(reinterpret_cast<const char*>(text),
                                                 static_cast<std::size_t>(sqlite3_column_bytes(statement, i))));
                }
            }
            rows->push_back(std::move(row));
        }
        // An error partway through discards the rows read so far.
        if (rc != SQLITE_DONE) rows.reset();
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

std::optional<std::vector<std::pair<std::string, std::string>>> rawTableColumns(const std::filesystem::path& file,
                                                                                std::string_view password,
                                                                                std::string_view table) {
    sqlite3* db = openKeyed(file, password, SQLITE_OPEN_READONLY);
    if (db == nullptr) return std::nullopt;
    sqlite3_stmt* statement = nullptr;
    const std::string sql = "PRAGMA table_info(" + quoted(table) + ")";
    std::optional<std::vector<std::pair<std::string, std::string>>> columns;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        columns.emplace();
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            // In table_info output, column 1 is the column name and column 2 its declared type.
            columns->emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                                  reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)));
        }
        // table_info returns no rows for a missing table, so an empty result is treated as
        // failure.
        if (rc != SQLITE_DONE || columns->empty()) columns.reset();
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return columns;
}

bool rawCreate(const std::filesystem::path& file, std::string_view password, const std::string& sql) {
    sqlite3* db = openKeyed(file, password, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (db == nullptr) return false;
    // sqlite3_exec runs every statement in sql, and the result is true only if all of them
    // succeed.
    const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

RawExclusiveLock::RawExclusiveLock(const std::filesystem::path& file, std::string_view password) {
    sqlite3* db = openKeyed(file, password, SQLITE_OPEN_READWRITE);
    db_ = db;
    // db_ is kept even when BEGIN EXCLUSIVE fails so that the destructor still closes it; held_
    // records whether the lock was taken.
    held_ = db != nullptr && sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
}

RawExclusiveLock::~RawExclusiveLock() {
    auto* db = static_cast<sqlite3*>(db_);
    if (db == nullptr) return;
    // Only a transaction this object began is rolled back before the handle is closed.
    if (held_) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

}  // namespace kvx::test
