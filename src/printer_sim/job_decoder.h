// The printing side of the simulator: a job stream is read page by page with the
// page-stream reader, and every page is written out as the printer would print it: its
// black and red planes as PBM files and the sheet as a PNG (sheets.h). A malformed stream
// gives an error record; the printer goes on serving.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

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
    std::vector<std::string> commands; // the job's own commands ("Event=StartOfJob;", "Copies=1;", …)
    std::vector<PageReport> pages;
    std::string describe() const;      // a few lines: one for the job, one per page
};

// "none", "blank (monochrome page)" or "N dots".
std::string redSummary(const PageReport& page);

// Decodes a whole job stream and writes its pages into `outDir` as
// "<stem>-p001-black.pbm", "<stem>-p001-red.pbm" and "<stem>-p001-sheet.png".
JobReport decodeJob(std::span<const std::uint8_t> stream, const std::filesystem::path& outDir,
                    const std::string& stem, int jobNumber);

// Finds where a job stream ends: after the end-of-job command that follows the page
// objects, never inside a binary block.
class JobEndScanner {
public:
    // Feed the whole job so far; returns the length of the job once its end is there.
    std::optional<std::size_t> scan(std::string_view job);
    bool malformed() const { return malformed_; }
    // Where each page object seen so far ends: just after its end-of-page command.
    const std::vector<std::size_t>& pageEnds() const { return pageEnds_; }

private:
    std::vector<std::size_t> pageEnds_;
    std::size_t pos_ = 0;
    bool malformed_ = false;
};

// The simulator's job sink that prints: every job goes to `outDir` as "job-0001-…" files,
// a line per job and page is appended to "<outDir>/jobs.log", and `onJob` (if set) hears
// of every finished job.
class DecodingJobSink final : public JobStreamSink {
public:
    explicit DecodingJobSink(std::filesystem::path outDir);

    std::optional<std::size_t> consume(std::string_view bytes) override;
    void abandon() override;

    std::vector<JobReport> reports() const;
    void setOnJob(std::function<void(const JobReport&)> onJob);

private:
    void finish(std::size_t length);

    std::filesystem::path outDir_;
    std::string current_;
    JobEndScanner scanner_;
    mutable std::mutex mutex_;
    std::vector<JobReport> reports_;
    std::function<void(const JobReport&)> onJob_;
    int jobs_ = 0;
};

}  // namespace kvx::printer_sim
