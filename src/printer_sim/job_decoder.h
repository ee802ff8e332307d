// The printing side of the simulator: a job stream is read page by page with the
// page-stream reader, and every page is written out as the printer would print it: its
// black and red planes as PBM files and the sheet as a PNG (sheets.h). A page's planes are
// dropped once its files are written, so a job of any length is printed in the memory of
// one page. A malformed stream gives an error record; the printer goes on serving.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pagestream/page_stream_reader.h"
#include "printer_sim/printer_sim.h"

namespace kvx::printer_sim {

struct PageReport {
    int number = 0;                 // 1-based within the job
    std::uint32_t width = 0;        // of the black plane (or the red one when there is no black)
    std::uint32_t height = 0;
    bool networkPrefix = false;
    bool redCanned = false;         // the blank red plane of a monochrome page
    bool evenPage = false;
    std::size_t blackDots = 0;
    std::size_t redDots = 0;
    std::filesystem::path blackFile; // empty when the page has no such plane
    std::filesystem::path redFile;
    std::filesystem::path sheetFile;
};

struct JobReport {
    int job = 0;                       // 1-based count of jobs this printer took
    bool ok = false;
    std::string error;                 // "byte offset N: reason", or a file that could not be written
    std::size_t bytes = 0;
    // The job's own commands ("Event=StartOfJob;", "Copies=1;", …): the first 1000.
    std::vector<std::string> commands;
    std::vector<PageReport> pages;
    std::string describe() const;      // a few lines: one for the job, one per page
};

// "none", "blank (monochrome page)" or "N dots".
std::string redSummary(const PageReport& page);

// "page N: WxH, black N dots, red …[, even page]", the line the decode command prints.
std::string pageLine(const PageReport& page);

// Prints one job as its bytes come: pages go into `outDir` as "<stem>-p001-black.pbm",
// "<stem>-p001-red.pbm" and "<stem>-p001-sheet.png".
class JobPrinter {
public:
    JobPrinter(std::filesystem::path outDir, std::string stem, int jobNumber);

    void push(std::string_view bytes);
    // Prints the next page if it is all there; false when none is (more bytes are needed,
    // or the job is over). Hears of each command and page as it is read.
    bool printNextPage();
    // No more bytes will come; printNextPage() then prints what is left.
    void close();
    // Closed, and everything printed.
    bool finished() const { return closed_ && drained_; }
    // The channel closed before the job's end: the report says so (unless the stream was
    // found malformed before).
    void markAbandoned() { abandoned_ = true; }
    // Bytes pushed and not printed yet.
    std::size_t backlog() const { return reader_.buffered(); }
    // The report so far; complete once finished().
    const JobReport& report() const { return report_; }

    std::function<void(const std::string&)> onCommand;
    std::function<void(const PageReport&)> onPage;

private:
    void tellCommandsBefore(std::size_t offset);
    void tellCommand(std::string text);
    void complete();

    pagestream::PageStreamReader reader_;
    std::filesystem::path outDir_;
    std::string stem_;
    JobReport report_;
    std::vector<pagestream::Item> laterCommands_;
    std::string writeError_;
    bool closed_ = false;
    bool drained_ = false;
    bool abandoned_ = false;
};

// Decodes a whole job stream held in memory (see JobPrinter for the files).
JobReport decodeJob(std::span<const std::uint8_t> stream, const std::filesystem::path& outDir,
                    const std::string& stem, int jobNumber);

// Decodes a job stream read from `in` piece by piece, telling of each command and page as
// it is read.
JobReport decodeJobStream(std::istream& in, const std::filesystem::path& outDir, const std::string& stem,
                          int jobNumber, const std::function<void(const std::string&)>& onCommand = {},
                          const std::function<void(const PageReport&)>& onPage = {});

// Finds where a job stream ends: after the end-of-job command that follows the page
// objects, never inside a binary block. It keeps only the item it is in (at most a few KB),
// never the job.
class JobEndScanner {
public:
    // Takes the next piece of the job; when the job ends within it, how many of its bytes
    // belong to the job.
    std::optional<std::size_t> feed(std::string_view piece);
    // Feed the whole job so far; returns the length of the job once its end is there.
    std::optional<std::size_t> scan(std::string_view job);
    bool malformed() const { return malformed_; }
    // Where each page object seen since the last call ends (just after its end-of-page
    // command), as offsets in the job.
    std::deque<std::size_t> takePageEnds() { return std::exchange(pageEnds_, {}); }
    // Whether the end command carried the network prefix.
    bool endPrefixed() const { return endPrefixed_; }

private:
    std::string item_;        // the text item read so far
    std::string tail_;        // the last bytes seen once lost, where an end command may start
    std::uint64_t skip_ = 0;  // block payload bytes still to pass over
    bool expectClose_ = false;
    std::deque<std::size_t> pageEnds_;
    std::size_t fed_ = 0;     // bytes taken so far
    bool malformed_ = false;
    bool ended_ = false;
    bool endPrefixed_ = false;
};

// The simulator's job sink that prints: every job goes to `outDir` as "job-0001-…" files
// (numbered as the jobs start), a line per job and page is appended to "<outDir>/jobs.log"
// when the job is over, and `onJob` (if set) hears of every finished job.
class DecodingJobSink final : public JobStreamSink {
public:
    explicit DecodingJobSink(std::filesystem::path outDir);

    std::unique_ptr<JobStream> openJob() override;

    std::vector<JobReport> reports() const;
    void setOnJob(std::function<void(const JobReport&)> onJob);

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace kvx::printer_sim
