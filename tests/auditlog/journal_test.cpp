/*
 * Tests the pending-record journal, a text file reached by a drive-letter path under the test
 * machine root. appendJournalRecord adds one newline-ended line per record; JournalTake reads
 * every line and, on finish, rewrites the file with only the records it is given, removing the
 * file when given none. The tests check owner-only file mode, refusal of empty or multi-line
 * records, a cut-off last line staying its own record, an append on a full disk leaving the
 * journal as it was, and that concurrent appends and takes neither lose nor repeat a record.
 * FileSizeLimit stands in for the full disk.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/db/journal.h"
#include "support/temp_machine_root.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;
using platform::db::appendJournalRecord;
using platform::db::JournalTake;

constexpr const char* kJournal = "D:\\Logs\\log.MDB.pending";

class JournalTest : public testing::Test {
protected:
    JournalTest() { fs::create_directories(root.host("D:\\Logs")); }
    std::string bytes() const { return root.readHostFile(kJournal); }
    TempMachineRoot root;
};

TEST_F(JournalTest, AppendsLinesOwnerOnlyAndTakesThemInOrder) {
    ASSERT_TRUE(appendJournalRecord(kJournal, "one"));
    ASSERT_TRUE(appendJournalRecord(kJournal, "two"));
    ASSERT_TRUE(appendJournalRecord(kJournal, "three"));
    EXPECT_EQ(bytes(), "one\ntwo\nthree\n");
    struct stat info {};
    ASSERT_EQ(::stat(root.host(kJournal).c_str(), &info), 0);
    // 0600 is read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    JournalTake take = JournalTake::open(kJournal);
    ASSERT_TRUE(take.ok());
    EXPECT_EQ(take.records(), (std::vector<std::string>{"one", "two", "three"}));
    // Finishing with nothing to keep removes the file rather than leaving it empty.
    ASSERT_TRUE(take.finish({}));
    EXPECT_FALSE(fs::exists(root.host(kJournal)));
}

TEST_F(JournalTest, FinishKeepsOnlyWhatItIsGivenAndADroppedTakeChangesNothing) {
    ASSERT_TRUE(appendJournalRecord(kJournal, "a"));
    ASSERT_TRUE(appendJournalRecord(kJournal, "b"));
    { JournalTake dropped = JournalTake::open(kJournal); }
    EXPECT_EQ(bytes(), "a\nb\n");
    JournalTake take = JournalTake::open(kJournal);
    const std::vector<std::string> keep{"b"};
    // The take keeps exactly what it is given; here "a" goes and "b" stays.
    ASSERT_TRUE(take.finish(keep));
    EXPECT_EQ(bytes(), "b\n");
    ASSERT_TRUE(appendJournalRecord(kJournal, "c"));
    EXPECT_EQ(bytes(), "b\nc\n");
}

TEST_F(JournalTest, AMissingJournalIsEmptyAndBadRecordsAreRefused) {
    // A missing journal is a successful take with no records, not an error.
    JournalTake take = JournalTake::open(kJournal);
    EXPECT_TRUE(take.ok());
    EXPECT_TRUE(take.records().empty());
    EXPECT_FALSE(appendJournalRecord(kJournal, "two\nlines"));
    EXPECT_FALSE(appendJournalRecord(kJournal, "cr\r"));
    EXPECT_FALSE(appendJournalRecord(kJournal, ""));
    EXPECT_FALSE(appendJournalRecord("", "x"));
    // None of the refused appends left a file behind.
    EXPECT_FALSE(fs::exists(root.host(kJournal)));
    EXPECT_FALSE(appendJournalRecord("D:\\NoSuchFolder\\x.pending", "x"));
}

TEST_F(JournalTest, ALineCutShortStaysApartFromTheNextRecord) {
    // The last line has no newline; the append must put one before "next", or the two would read
    // as one record.
    root.writeHostFile(kJournal, "whole\ncut-sh");
    ASSERT_TRUE(appendJournalRecord(kJournal, "next"));
    JournalTake take = JournalTake::open(kJournal);
    EXPECT_EQ(take.records(), (std::vector<std::string>{"whole", "cut-sh", "next"}));
}

// A disk that takes no more bytes: every write past `bytes` into a file fails (EFBIG) while it
// lasts, as on a full disk, whatever folder the file is in.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // SIGXFSZ is ignored so that writing past the limit fails with EFBIG instead of ending the
        // test process; the destructor puts back both the handler and the old limit.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    bool set() const { return set_; }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
    bool set_ = false;
};

// An append the disk cannot take leaves the journal as it was: the records before it whole,
// no journal where there was none, and no temporary file beside it.
TEST_F(JournalTest, AnAppendTheDiskCannotTakeLeavesTheJournalAsItWas) {
    struct Case {
        const char* name;
        std::string before;  // "" : no journal
    };
    const std::string record(200, 'r');
    for (const Case& c : {Case{"no journal yet", ""}, Case{"two records", "one\ntwo\n"}}) {
        SCOPED_TRACE(c.name);
        fs::remove(root.host(kJournal));
        if (!c.before.empty()) root.writeHostFile(kJournal, c.before);
        bool appended = true;
        {
            // The record plus its newline is 201 bytes, past the limit in both cases: with no
            // journal the limit is 100; with the 8-byte journal it is 108 and the append would
            // need 209.
            FileSizeLimit full(c.before.size() + 100);
            ASSERT_TRUE(full.set());
            appended = appendJournalRecord(kJournal, record);
        }
        EXPECT_FALSE(appended);
        if (c.before.empty()) {
            EXPECT_FALSE(fs::exists(root.host(kJournal))) << "an empty journal was left";
        } else {
            EXPECT_EQ(bytes(), c.before);
        }
        // Listing the folder catches a temporary file left beside the journal.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root.host("D:\\Logs"))) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, c.before.empty() ? std::vector<std::string>{} : std::vector<std::string>{"log.MDB.pending"});
        // With room again the record goes in behind the others.
        ASSERT_TRUE(appendJournalRecord(kJournal, record));
        EXPECT_EQ(bytes(), c.before + record + "\n");
    }
}

TEST_F(JournalTest, ConcurrentAppendsAndTakesLoseAndRepeatNothing) {
    // Four writers of 40 records each make 160, while the main thread takes and empties the
    // journal 30 times meanwhile.
    constexpr int kWriters = 4;
    constexpr int kPerWriter = 40;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([w] {
            for (int i = 0; i < kPerWriter; ++i) {
                ASSERT_TRUE(appendJournalRecord(kJournal, "w" + std::to_string(w) + "-" + std::to_string(i)));
            }
        });
    }
    std::multiset<std::string> taken;
    for (int round = 0; round < 30; ++round) {
        JournalTake take = JournalTake::open(kJournal);
        ASSERT_TRUE(take.ok());
        taken.insert(take.records().begin(), take.records().end());
        ASSERT_TRUE(take.finish({}));
    }
    for (std::thread& t : writers) t.join();
    // Whatever was appended after the last round is read here without finishing.
    JournalTake rest = JournalTake::open(kJournal);
    taken.insert(rest.records().begin(), rest.records().end());

    // A total of 160 with every record counted once means none was lost or taken twice.
    ASSERT_EQ(taken.size(), static_cast<std::size_t>(kWriters * kPerWriter));
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kPerWriter; ++i) {
            EXPECT_EQ(taken.count("w" + std::to_string(w) + "-" + std::to_string(i)), 1u);
        }
    }
}

}  // namespace
}  // namespace kvx::test
