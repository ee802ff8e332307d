// A journal file: one text record per line, kept beside a database for records that could
// not be added to it yet, and taken into it later.
//
// Appending and taking are serialised by an exclusive lock on the journal file, so an
// append racing a take lands either in what the taker read or in the journal left behind,
// never in between. Every change writes the whole new journal under a private name, flushes
// it to the disk and renames it into place, so a crash or a full disk leaves the old journal
// or the new one, never a part of it and never an empty file where records were; a failed
// append leaves no journal that was not there before. A line cut short in an older journal
// is read as a record of its own, which its reader refuses, and never swallows the next one.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::platform::db {

// Adds `record` (no line breaks) at the end of the journal, creating it owner-only when
// missing. False when it cannot be written; the journal is then as it was.
bool appendJournalRecord(std::string_view windowsPath, std::string_view record);

// The journal's records, held locked until the take is finished or dropped. Dropping it
// without finish() leaves the journal as it was.
class JournalTake {
public:
    static JournalTake open(std::string_view windowsPath);

    JournalTake(JournalTake&&) noexcept;
    JournalTake& operator=(JournalTake&&) noexcept;
    ~JournalTake();

    // False when a journal exists but could not be locked or read (then there are no records).
    bool ok() const { return ok_; }
    const std::vector<std::string>& records() const { return records_; }

    // Leaves exactly `keep` in the journal (removing the file when it is empty) and releases
    // the lock. False when the journal could not be replaced; it is then left as it was.
    bool finish(std::span<const std::string> keep);

private:
    struct Lock;
    JournalTake(std::unique_ptr<Lock> lock, std::vector<std::string> records, bool ok);

    std::unique_ptr<Lock> lock_;
    std::vector<std::string> records_;
    bool ok_ = true;
};

}  // namespace kvx::platform::db
