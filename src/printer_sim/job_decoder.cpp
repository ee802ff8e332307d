/*
 * Prints job streams as they arrive and finds where each job ends. JobPrinter pushes bytes into a
 * page-stream reader, writes each complete page as black and red PBM planes plus a PNG sheet, and
 * tells the reader's skipped items as commands in stream order. decodeJob and decodeJobStream
 * drive a JobPrinter in 64 KB pieces, printing every ready page after each piece. JobEndScanner
 * walks the bytes without keeping the job, passing over binary block payloads. DecodingJobSink
 * numbers jobs under a shared mutex and hands each to a PrintingJob, which prints on printSome
 * and, once finished, logs the report and records it.
 */
#include "printer_sim/job_decoder.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <istream>

#include "printer_sim/sheets.h"

namespace kvx::printer_sim {

namespace {

// Stripped by withoutNet, so prefixed and bare items match the same keys.
constexpr std::string_view kNet = "NET.";
constexpr std::string_view kEndOfJob = "Event=EndOfJob;";
constexpr std::string_view kEndOfPage = "Event=EndOfPage;";
// An item "Key#N=" with one of these keys is followed by N raw payload bytes and a ';'.
constexpr std::array<std::string_view, 2> kBlockKeys = {"RasterObject.Data#", "RasterObject.RedData#"};
// A text item longer than this is not one of ours: the stream has lost its way.
constexpr std::size_t kLongestItem = 4096;
// Digits of a block count longer than this are not a count.
constexpr std::size_t kLongestCount = 12;
// A job's commands kept in its report; a stream of nothing but commands is not kept whole.
constexpr std::size_t kKeptCommands = 1000;
// Pieces in which a job is taken from memory or a file.
constexpr std::size_t kReadPiece = 64 * 1024;

// For example stem "job-0001", page 7 and "black.pbm" give "job-0001-p007-black.pbm".
std::string pageFile(const std::string& stem, int page, const char* what) {
    char name[64];
    std::snprintf(name, sizeof name, "-p%03d-%s", page, what);
    return stem + name;
}

std::string_view withoutNet(std::string_view item) { return item.starts_with(kNet) ? item.substr(kNet.size()) : item; }

}  // namespace

// An empty redFile means the page has no red plane; the canned case is checked before dots are
// counted.
std::string redSummary(const PageReport& page) {
    if (page.redFile.empty()) return "none";
    if (page.redCanned) return "blank (monochrome page)";
    return std::to_string(page.redDots) + " dots";
}

std::string pageLine(const PageReport& page) {
    return "page " + std::to_string(page.number) + ": " + std::to_string(page.width) + "x" +
           std::to_string(page.height) + ", black " + std::to_string(page.blackDots) + " dots, red " +
           redSummary(page) + (page.evenPage ? ", even page" : "");
}

// For example "job 3: 1200 bytes, 1 page", an error if any, then one indented line per page with
// its sheet file.
std::string JobReport::describe() const {
    std::string text = "job " + std::to_string(job) + ": " + std::to_string(bytes) + " bytes, " +
                       std::to_string(pages.size()) + (pages.size() == 1 ? " page" : " pages");
    if (!ok) text += ", error: " + error;
    text += "\n";
    for (const auto& page : pages) {
        text += "  " + pageLine(page) + (page.sheetFile.empty() ? "" : ", sheet " + page.sheetFile.string()) + "\n";
    }
    return text;
}

namespace {

// The skipped items are what printNextPage collects through takeSkipped and tells as commands.
pagestream::ReaderOptions jobReaderOptions() {
    pagestream::ReaderOptions options;
    options.skipUnknownItems = true;
    return options;
}

}  // namespace

// A folder that cannot be made is not reported here; it shows later as writeError_ when page files
// cannot be written.
JobPrinter::JobPrinter(std::filesystem::path outDir, std::string stem, int jobNumber)
    : reader_(jobReaderOptions()), outDir_(std::move(outDir)), stem_(std::move(stem)) {
    report_.job = jobNumber;
    std::error_code ec;
    std::filesystem::create_directories(outDir_, ec);
}

// Every pushed byte is counted in the report, whether or not it is ever printed.
void JobPrinter::push(std::string_view bytes) {
    report_.bytes += bytes.size();
    reader_.push({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// The report is completed by the next printNextPage that finds no page.
void JobPrinter::close() {
    closed_ = true;
    reader_.close();
}

// Commands are told in the order of the stream: those read while a finished page still
// waits for what follows it are told after that page.
void JobPrinter::tellCommandsBefore(std::size_t offset) {
    // Relies on laterCommands_ being in offset order, as the reader handed them out; stops at the
    // first command at or past `offset`.
    std::size_t told = 0;
    for (; told < laterCommands_.size() && laterCommands_[told].offset < offset; ++told) {
        tellCommand(std::move(laterCommands_[told].text));
    }
    laterCommands_.erase(laterCommands_.begin(), laterCommands_.begin() + static_cast<std::ptrdiff_t>(told));
}

// onCommand hears every command; the report keeps only the first kKeptCommands.
void JobPrinter::tellCommand(std::string text) {
    if (onCommand) onCommand(text);
    if (report_.commands.size() < kKeptCommands) report_.commands.push_back(std::move(text));
}

bool JobPrinter::printNextPage() {
    // Set once the job is complete, so complete() runs only once.
    if (drained_) return false;
    std::optional<pagestream::Page> page = reader_.next();
    for (auto& item : reader_.takeSkipped()) laterCommands_.push_back(std::move(item));
    if (page) {
        // Commands read before this page's start are told before the page itself.
        tellCommandsBefore(page->offset);
    } else if (!reader_.pageWaiting()) {
        // With no partial page pending, every command read so far can be told; while a page is
        // half read, later commands wait for it.
        tellCommandsBefore(SIZE_MAX);
    }
    if (!page) {
        // An empty read only ends the job after close(); before it, more bytes may still make a
        // page.
        if (closed_) {
            drained_ = true;
            complete();
        }
        return false;
    }
    PageReport out;
    out.number = static_cast<int>(report_.pages.size()) + 1;
    out.networkPrefix = page->networkPrefix;
    out.redCanned = page->redCanned();
    out.evenPage = page->evenPage;
    // The sheet planes replace the coded ones as they are made, so a page is held once.
    std::optional<pagestream::Bitmap> black;
    std::optional<pagestream::Bitmap> red;
    // The coded image is moved out, so each plane is held once while its sheet plane is made.
    if (page->black) black = sheetPlane(std::exchange(page->black->image, {}));
    if (page->red) red = sheetPlane(std::exchange(page->red->image, {}));
    // Frees the rest of the decoded page before the files are written.
    page.reset();
    const pagestream::Bitmap* size = black ? &*black : red ? &*red : nullptr;
    if (size != nullptr) {
        out.width = size->width;
        out.height = size->height;
    }
    bool written = true;
    if (black) {
        out.blackDots = black->countSetPixels();
        out.blackFile = outDir_ / pageFile(stem_, out.number, "black.pbm");
        // Writing before the && keeps later files written even after a failed one.
        written = writePbm(out.blackFile, *black) && written;
    }
    if (red) {
        out.redDots = red->countSetPixels();
        out.redFile = outDir_ / pageFile(stem_, out.number, "red.pbm");
        written = writePbm(out.redFile, *red) && written;
    }
    if (size != nullptr) {
        out.sheetFile = outDir_ / pageFile(stem_, out.number, "sheet.png");
        written = writeSheetPng(out.sheetFile, black ? &*black : nullptr, red ? &*red : nullptr) && written;
    }
    // Only the first failed page is named.
    if (!written && writeError_.empty()) {
        writeError_ = "cannot write the files of page " + std::to_string(out.number) + " in " + outDir_.string();
    }
    report_.pages.push_back(out);
    if (onPage) onPage(out);
    // What was read after this page came before the next one began.
    if (!reader_.pageWaiting()) tellCommandsBefore(SIZE_MAX);
    return true;
}

// A reader error wins over a write error. An abandoned job with no error, or one whose error only
// says the stream ended early, is reported as a closed connection.
void JobPrinter::complete() {
    tellCommandsBefore(SIZE_MAX);
    const auto& error = reader_.error();
    report_.error = error ? error->describe() : writeError_;
    if (abandoned_ && (!error || error->endedEarly)) report_.error = "the connection closed before the end of the job";
    report_.ok = report_.error.empty();
}

namespace {

// Feeds `next` piece by piece into a printer that prints as it goes.
template <typename NextPiece>
JobReport printPieces(JobPrinter& printer, NextPiece next) {
    // Printing every ready page after each piece keeps the reader's backlog to what the next page
    // still needs.
    while (auto piece = next()) {
        printer.push(*piece);
        while (printer.printNextPage()) {
        }
    }
    // After close, the loop prints the remaining pages and lets the printer complete the report.
    printer.close();
    while (printer.printNextPage()) {
    }
    return printer.report();
}

}  // namespace

// The stream is fed as kReadPiece views into the caller's bytes; the last piece may be shorter.
JobReport decodeJob(std::span<const std::uint8_t> stream, const std::filesystem::path& outDir,
                    const std::string& stem, int jobNumber) {
    JobPrinter printer(outDir, stem, jobNumber);
    const std::string_view all(reinterpret_cast<const char*>(stream.data()), stream.size());
    std::size_t at = 0;
    return printPieces(printer, [&]() -> std::optional<std::string_view> {
        if (at >= all.size()) return std::nullopt;
        const auto piece = all.substr(at, kReadPiece);
        at += piece.size();
        return piece;
    });
}

// One buffer is refilled for every piece; a short final read is still passed on, and a read of
// zero bytes ends the job.
JobReport decodeJobStream(std::istream& in, const std::filesystem::path& outDir, const std::string& stem,
                          int jobNumber, const std::function<void(const std::string&)>& onCommand,
                          const std::function<void(const PageReport&)>& onPage) {
    JobPrinter printer(outDir, stem, jobNumber);
    printer.onCommand = onCommand;
    printer.onPage = onPage;
    std::string buffer(kReadPiece, '\0');
    return printPieces(printer, [&]() -> std::optional<std::string_view> {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) return std::nullopt;
        return std::string_view(buffer.data(), got);
    });
}

// A state machine over text items and block payloads. For example "RasterObject.Data#5=" sets
// skip_ to 5, the next five bytes pass unread, and a ';' must then follow. The returned count is
// relative to this piece; fed_ tracks offsets in the whole job.
std::optional<std::size_t> JobEndScanner::feed(std::string_view piece) {
    if (ended_) return 0;
    auto lose = [this] {
        // Lost in the stream: the job ends at the next end-of-job command, wherever it is,
        // including inside the item that could not be read.
        malformed_ = true;
        tail_ = std::move(item_);
        item_.clear();
        skip_ = 0;
        expectClose_ = false;
    };
    for (std::size_t i = 0; i < piece.size();) {
        if (malformed_) {
            // The tail carries the last bytes of earlier pieces, so an end command split across
            // pieces is still found.
            const std::string window = tail_ + std::string(piece.substr(i));
            const auto at = window.find(kEndOfJob);
            if (at != std::string::npos) {
                // Converts the window offset to one in the piece: with a 19-byte tail and the
                // command found at 10, used is i + (10 + 15 − 19) = i + 6.
                const std::size_t used = i + (at + kEndOfJob.size() - tail_.size());
                endPrefixed_ = at >= kNet.size() && window.compare(at - kNet.size(), kNet.size(), kNet) == 0;
                fed_ += used;
                ended_ = true;
                return used;
            }
            // Keeps the end command's length plus the prefix's, enough to hold a split
            // "NET.Event=EndOfJob;".
            tail_ = window.substr(window.size() - std::min(window.size(), kEndOfJob.size() + kNet.size()));
            break;
        }
        if (skip_ > 0) {
            // A payload may span many pieces; skip_ counts down across feeds.
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, piece.size() - i));
            skip_ -= n;
            i += n;
            continue;
        }
        if (expectClose_) {
            expectClose_ = false;
            // A block whose payload is not closed by ';' means the count was wrong, so the scanner
            // is lost.
            if (piece[i] != ';') {
                lose();
                continue;
            }
            ++i;
            continue;
        }
        const char c = piece[i++];
        item_.push_back(c);
        const std::string_view key = withoutNet(item_);
        bool inBlockHeader = false;
        for (auto blockKey : kBlockKeys) {
            if (!key.starts_with(blockKey)) continue;
            inBlockHeader = true;
            const std::string_view digits = key.substr(blockKey.size());
            // The '=' ends the count: `digits` still holds it, so it is cut off before parsing; an
            // empty or non-numeric count loses the way.
            if (c == '=') {
                std::uint32_t count = 0;
                const std::string_view number = digits.substr(0, digits.size() - 1);
                auto [p, e] = std::from_chars(number.data(), number.data() + number.size(), count);
                if (number.empty() || e != std::errc{} || p != number.data() + number.size()) {
                    lose();
                } else {
                    skip_ = count;
                    expectClose_ = true;
                    item_.clear();
                }
            } else if (digits.size() > kLongestCount) {
                lose();
            }
            break;
        }
        if (inBlockHeader) continue;
        if (c == ';') {
            // i is already past the ';', so the offset falls just after the end-of-page command.
            if (key == kEndOfPage) pageEnds_.push_back(fed_ + i);
            if (key == kEndOfJob) {
                // The item is longer than its key only when a "NET." was stripped.
                endPrefixed_ = item_.size() != key.size();
                item_.clear();
                fed_ += i;
                ended_ = true;
                return i;
            }
            item_.clear();
        } else if (item_.size() > kLongestItem) {
            lose();
        }
    }
    // The whole piece was consumed without reaching the end.
    fed_ += piece.size();
    return std::nullopt;
}

// `job` is the whole job so far; only the part past fed_ is fed, so each byte is scanned once.
// Once ended, fed_ is the job's length.
std::optional<std::size_t> JobEndScanner::scan(std::string_view job) {
    if (ended_) return fed_;
    if (job.size() < fed_) return std::nullopt;
    const std::size_t before = fed_;
    auto used = feed(job.substr(before));
    if (!used) return std::nullopt;
    return before + *used;
}

// Held by the sink and by every PrintingJob, so a job can finish after the sink is gone.
struct DecodingJobSink::Shared {
    std::filesystem::path outDir;
    mutable std::mutex mutex;
    std::vector<JobReport> reports;
    std::function<void(const JobReport&)> onJob;
    int jobs = 0;

    // The callback is copied under the lock and called outside it, so it can call reports() or
    // setOnJob on the non-recursive mutex without deadlock.
    void finished(const JobReport& report) {
        {
            std::ofstream log(outDir / "jobs.log", std::ios::app);
            log << report.describe();
        }
        std::function<void(const JobReport&)> hear;
        {
            std::lock_guard lock(mutex);
            reports.push_back(report);
            hear = onJob;
        }
        if (hear) hear(report);
    }
};

namespace {

// One job on its way into the sink's folder, printed a page at a time.
class PrintingJob final : public JobStream {
public:
    // printer_ is declared after shared_, so shared_->outDir is already set when the printer is
    // built.
    PrintingJob(std::shared_ptr<DecodingJobSink::Shared> shared, std::string stem, int number)
        : shared_(std::move(shared)), printer_(shared_->outDir, std::move(stem), number) {}

    void write(std::string_view bytes) override { printer_.push(bytes); }
    void end() override { printer_.close(); }
    // Marked before closing, so the completed report sees the abandonment.
    void abandon() override {
        printer_.markAbandoned();
        printer_.close();
    }
    // True while pages print; once the printer is finished, the report is logged and recorded
    // exactly once.
    bool printSome() override {
        if (logged_) return false;
        if (printer_.printNextPage()) return true;
        if (!printer_.finished()) return false;
        logged_ = true;
        shared_->finished(printer_.report());
        return false;
    }
    bool done() const override { return logged_; }
    std::size_t backlog() const override { return printer_.backlog(); }

private:
    std::shared_ptr<DecodingJobSink::Shared> shared_;
    JobPrinter printer_;
    bool logged_ = false;
};

}  // namespace

DecodingJobSink::DecodingJobSink(std::filesystem::path outDir) : shared_(std::make_shared<Shared>()) {
    shared_->outDir = std::move(outDir);
}

// Numbering under the lock gives concurrent jobs distinct numbers, and hence distinct stems such
// as "job-0001".
std::unique_ptr<JobStream> DecodingJobSink::openJob() {
    int number = 0;
    {
        std::lock_guard lock(shared_->mutex);
        number = ++shared_->jobs;
    }
    char stem[32];
    std::snprintf(stem, sizeof stem, "job-%04d", number);
    return std::make_unique<PrintingJob>(shared_, stem, number);
}

// A copy taken under the lock, so callers never see the vector while a job is appended.
std::vector<JobReport> DecodingJobSink::reports() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->reports;
}

void DecodingJobSink::setOnJob(std::function<void(const JobReport&)> onJob) {
    std::lock_guard lock(shared_->mutex);
    shared_->onJob = std::move(onJob);
}

}  // namespace kvx::printer_sim
