#include "platform/spooler/jobs_queue.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/fs/machine_root.h"

namespace kvx::platform::spooler {

namespace {

struct Queues {
    std::vector<PrinterInfo2> printers;
    std::vector<std::pair<std::string, JobInfo1>> jobs;  // printer name, job
    std::uint32_t nextJobId = 1;
};

std::filesystem::path queuesFile() { return machineRoot() / ".kvx" / "spooler" / "jobs.txt"; }

bool usableName(std::string_view text) {
    return text.find_first_of("\t\r\n") == std::string_view::npos;
}

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        auto tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

std::uint32_t toNumber(const std::string& text) {
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'), UINT32_MAX);
    }
    return static_cast<std::uint32_t>(value);
}

Queues load() {
    Queues queues;
    std::ifstream in(queuesFile());
    std::string line;
    while (std::getline(in, line)) {
        auto fields = splitTabs(line);
        if (fields[0] == "next" && fields.size() == 2) {
            queues.nextJobId = std::max<std::uint32_t>(1, toNumber(fields[1]));
        } else if (fields[0] == "printer" && fields.size() == 4) {
            queues.printers.push_back(PrinterInfo2{fields[1], fields[2], fields[3]});
        } else if (fields[0] == "job" && fields.size() == 5) {
            queues.jobs.emplace_back(fields[1], JobInfo1{toNumber(fields[2]), fields[4], toNumber(fields[3])});
        }
    }
    return queues;
}

bool save(const Queues& queues) {
    std::error_code error;
    std::filesystem::create_directories(queuesFile().parent_path(), error);
    // Written beside and renamed over, so a reader never sees half a file.
    auto temporary = queuesFile();
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "next\t" << queues.nextJobId << '\n';
        for (const auto& p : queues.printers) {
            out << "printer\t" << p.printerName << '\t' << p.driverName << '\t' << p.portName << '\n';
        }
        for (const auto& [printer, job] : queues.jobs) {
            out << "job\t" << printer << '\t' << job.jobId << '\t' << job.status << '\t' << job.document << '\n';
        }
        if (!out) return false;
    }
    std::filesystem::rename(temporary, queuesFile(), error);
    return !error;
}

bool hasPrinter(const Queues& queues, std::string_view name) {
    return std::any_of(queues.printers.begin(), queues.printers.end(),
                       [name](const PrinterInfo2& p) { return p.printerName == name; });
}

}  // namespace

std::vector<PrinterInfo2> enumLocalPrinters() { return load().printers; }

std::optional<std::vector<JobInfo1>> enumJobs(std::string_view printer) {
    Queues queues = load();
    if (!hasPrinter(queues, printer)) return std::nullopt;
    std::vector<JobInfo1> jobs;
    for (const auto& [owner, job] : queues.jobs) {
        if (owner == printer) jobs.push_back(job);
    }
    return jobs;
}

bool cancelJob(std::string_view printer, std::uint32_t jobId) {
    Queues queues = load();
    auto it = std::find_if(queues.jobs.begin(), queues.jobs.end(),
                           [&](const auto& entry) { return entry.first == printer && entry.second.jobId == jobId; });
    if (it == queues.jobs.end()) return false;
    queues.jobs.erase(it);
    return save(queues);
}

bool addLocalPrinter(const PrinterInfo2& printer) {
    if (printer.printerName.empty() || !usableName(printer.printerName) || !usableName(printer.driverName) ||
        !usableName(printer.portName)) {
        return false;
    }
    Queues queues = load();
    if (hasPrinter(queues, printer.printerName)) return false;
    queues.printers.push_back(printer);
    return save(queues);
}

std::optional<std::uint32_t> addJob(std::string_view printer, std::string_view document, std::uint32_t status) {
    if (!usableName(document)) return std::nullopt;
    Queues queues = load();
    if (!hasPrinter(queues, printer)) return std::nullopt;
    std::uint32_t id = queues.nextJobId++;
    queues.jobs.emplace_back(std::string(printer), JobInfo1{id, std::string(document), status});
    if (!save(queues)) return std::nullopt;
    return id;
}

}  // namespace kvx::platform::spooler
