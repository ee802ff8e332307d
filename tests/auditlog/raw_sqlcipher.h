// Reads an encrypted database the way any other program would: straight through the
// SQLCipher library with a passphrase, without the code under test.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::test {

// A cell is std::nullopt for NULL.
using RawRow = std::vector<std::optional<std::string>>;

// Every row of `table` in insertion order; std::nullopt when the file cannot be opened
// with `password` or the table cannot be read.
std::optional<std::vector<RawRow>> rawReadTable(const std::filesystem::path& file, std::string_view password,
                                                std::string_view table);

// Column names of `table` in declaration order, with their declared types.
std::optional<std::vector<std::pair<std::string, std::string>>> rawTableColumns(const std::filesystem::path& file,
                                                                                std::string_view password,
                                                                                std::string_view table);

// Makes a keyed database with `sql` run in it (one or more statements).
bool rawCreate(const std::filesystem::path& file, std::string_view password, const std::string& sql);

// Holds an exclusive lock on a database until destroyed.
class RawExclusiveLock {
public:
    RawExclusiveLock(const std::filesystem::path& file, std::string_view password);
    ~RawExclusiveLock();
    RawExclusiveLock(const RawExclusiveLock&) = delete;
    RawExclusiveLock& operator=(const RawExclusiveLock&) = delete;
    bool held() const { return held_; }

private:
    void* db_ = nullptr;
    bool held_ = false;
};

}  // namespace kvx::test
