#include "printer_sim/job_decoder.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>

#include "printer_sim/sheets.h"

namespace kvx::printer_sim {

namespace {

constexpr std::string_view kNet = "NET.";
constexpr std::string_view kEndOfJob = "Event=EndOfJob;";
constexpr std::string_view kEndOfPage = "Event=EndOfPage;";
constexpr std::array<std::string_view, 2> kBlockKeys = {"RasterObject.Data#", "RasterObject.RedData#"};
// A text item longer than this is not one of ours: the stream has lost its way.
constexpr std::size_t kLongestItem = 4096;

std::string pageFile(const std::string& stem, int page, const char* what) {
    char name[64];
    std::snprintf(name, sizeof name, "-p%03d-%s", page, what);
    return stem + name;
}

}  // namespace

std::string redSummary(const PageReport& page) {
    if (page.redFile.empty()) return "none";
    if (page.redCanned) return "blank (monochrome page)";
    return std::to_string(page.redDots) + " dots";
}

std::string JobReport::describe() const {
    std::string text = "job " + std::to_string(job) + ": " + std::to_string(bytes) + " bytes, " +
                       std::to_string(pages.size()) + (pages.size() == 1 ? " page" : " pages");
    if (!ok) text += ", error: " + error;
    text += "\n";
    for (const auto& page : pages) {
        text += "  page " + std::to_string(page.number) + ": " + std::to_string(page.width) + "x" +
                std::to_string(page.height) + ", black " + std::to_string(page.blackDots) + " dots, red " +
                redSummary(page) +
                (page.evenPage ? ", even page" : "") + (page.sheetFile.empty() ? "" : ", sheet " + page.sheetFile.string()) +
                "\n";
    }
    return text;
}

JobReport decodeJob(std::span<const std::uint8_t> stream, const std::filesystem::path& outDir,
                    const std::string& stem, int jobNumber) {
    JobReport report;
    report.job = jobNumber;
    report.bytes = stream.size();
    pagestream::ReaderOptions options;
    options.skipUnknownItems = true;
    const pagestream::ReadResult read = pagestream::readPageStream(stream, options);
    for (const auto& item : read.skipped) report.commands.push_back(item.text);

    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    int number = 0;
    for (const auto& page : read.pages) {
        PageReport out;
        out.number = ++number;
        out.networkPrefix = page.networkPrefix;
        out.redCanned = page.redCanned();
        out.evenPage = page.evenPage;
        std::optional<pagestream::Bitmap> black;
        std::optional<pagestream::Bitmap> red;
        if (page.black) black = sheetPlane(page.black->image);
        if (page.red) red = sheetPlane(page.red->image);
        const pagestream::Bitmap* size = black ? &*black : red ? &*red : nullptr;
        if (size != nullptr) {
            out.width = size->width;
            out.height = size->height;
        }
        bool written = true;
        if (black) {
            out.blackDots = black->countSetPixels();
            out.blackFile = outDir / pageFile(stem, number, "black.pbm");
            written = writePbm(out.blackFile, *black) && written;
        }
        if (red) {
            out.redDots = red->countSetPixels();
            out.redFile = outDir / pageFile(stem, number, "red.pbm");
            written = writePbm(out.redFile, *red) && written;
        }
        if (size != nullptr) {
            out.sheetFile = outDir / pageFile(stem, number, "sheet.png");
            written = writeSheetPng(out.sheetFile, black ? &*black : nullptr, red ? &*red : nullptr) && written;
        }
        if (!written && report.error.empty()) report.error = "cannot write the files of page " + std::to_string(number) + " in " + outDir.string();
        report.pages.push_back(std::move(out));
    }
    if (read.error) report.error = read.error->describe();
    report.ok = report.error.empty();
    return report;
}

std::optional<std::size_t> JobEndScanner::scan(std::string_view job) {
    if (malformed_) {
        // Lost in the stream: the job ends at the next end-of-job command, wherever it is.
        const auto end = job.find(kEndOfJob, pos_ > kEndOfJob.size() ? pos_ - kEndOfJob.size() : 0);
        if (end == std::string_view::npos) {
            pos_ = job.size();
            return std::nullopt;
        }
        return end + kEndOfJob.size();
    }
    while (pos_ < job.size()) {
        std::string_view rest = job.substr(pos_);
        std::string_view key = rest.starts_with(kNet) ? rest.substr(kNet.size()) : rest;
        const std::size_t prefix = rest.size() - key.size();
        bool waitForMore = false;
        bool isBlock = false;
        for (auto blockKey : kBlockKeys) {
            if (key.starts_with(blockKey)) {
                isBlock = true;
                const std::size_t countAt = prefix + blockKey.size();
                const auto equals = rest.find('=', countAt);
                if (equals == std::string_view::npos) {
                    if (rest.size() - countAt > 12) malformed_ = true;
                    waitForMore = true;
                    break;
                }
                std::uint32_t count = 0;
                auto [p, e] = std::from_chars(rest.data() + countAt, rest.data() + equals, count);
                if (e != std::errc{} || p != rest.data() + equals) {
                    malformed_ = true;
                    break;
                }
                const std::size_t end = equals + 1 + count;  // the closing ';'
                if (end >= rest.size()) {
                    waitForMore = true;
                    break;
                }
                if (rest[end] != ';') {
                    malformed_ = true;
                    break;
                }
                pos_ += end + 1;
                break;
            } else if (blockKey.starts_with(key) && !key.empty()) {
                waitForMore = true;  // the key itself is not all there yet
                isBlock = true;
            }
        }
        if (malformed_) return scan(job);
        if (waitForMore) return std::nullopt;
        if (isBlock) continue;
        const auto semicolon = rest.find(';');
        if (semicolon == std::string_view::npos) {
            if (rest.size() > kLongestItem) {
                malformed_ = true;
                return scan(job);
            }
            return std::nullopt;
        }
        const std::string_view item = rest.substr(0, semicolon + 1);
        pos_ += semicolon + 1;
        const std::string_view word = item.starts_with(kNet) ? item.substr(kNet.size()) : item;
        if (word == kEndOfPage) pageEnds_.push_back(pos_);
        if (word == kEndOfJob) return pos_;
    }
    return std::nullopt;
}

DecodingJobSink::DecodingJobSink(std::filesystem::path outDir) : outDir_(std::move(outDir)) {}

std::optional<std::size_t> DecodingJobSink::consume(std::string_view bytes) {
    const std::size_t before = current_.size();
    current_.append(bytes);
    auto length = scanner_.scan(current_);
    if (!length) return std::nullopt;
    finish(*length);
    return *length - before;
}

void DecodingJobSink::abandon() {
    if (current_.empty()) return;
    // The host went away mid-job: what arrived is printed as far as it goes.
    finish(current_.size());
}

void DecodingJobSink::finish(std::size_t length) {
    const std::string job = current_.substr(0, length);
    current_.clear();
    scanner_ = JobEndScanner{};
    const int number = ++jobs_;
    char stem[32];
    std::snprintf(stem, sizeof stem, "job-%04d", number);
    JobReport report = decodeJob({reinterpret_cast<const std::uint8_t*>(job.data()), job.size()}, outDir_, stem, number);
    if (report.ok && (job.size() < kEndOfJob.size() || job.substr(job.size() - kEndOfJob.size()) != kEndOfJob)) {
        report.ok = false;
        report.error = "the connection closed before the end of the job";
    }
    {
        std::ofstream log(outDir_ / "jobs.log", std::ios::app);
        log << report.describe();
    }
    std::function<void(const JobReport&)> onJob;
    {
        std::lock_guard lock(mutex_);
        reports_.push_back(report);
        onJob = onJob_;
    }
    if (onJob) onJob(report);
}

std::vector<JobReport> DecodingJobSink::reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
}

void DecodingJobSink::setOnJob(std::function<void(const JobReport&)> onJob) {
    std::lock_guard lock(mutex_);
    onJob_ = std::move(onJob);
}

}  // namespace kvx::printer_sim
