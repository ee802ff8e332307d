// A journal file: one text record per line, kept beside a database for records that could
// not be added to it yet, and taken into it later.
//
// Appending and taking are serialised by an exclusive lock on the journal file, so an
// append racing a take lands either in what the taker read or in the journal left behind,
// never in between. An append is one write of a whole line, flushed to the disk before it
// returns; a line cut short by a crash is read as a record of its own, which its reader
// refuses, and never swallows the next record. A take replaces the journal by the records
// it keeps (or removes it) in one rename, so a crash leaves the old or the new journal.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::platform::db {

// Adds `record` (no line breaks) at the end of the journal, creating it owner-only when
// missing. False when it cannot be written.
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
