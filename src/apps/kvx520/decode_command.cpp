// kvx520 decode: a saved job stream read back page by page.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/kvx520/commands.h"
#include "printer_sim/job_decoder.h"

namespace kvx::apps {

namespace {

// Printed to stdout for --help (exit 0) and to stderr when no file is given (exit 2).
constexpr const char* kDecodeUsage =
    "usage: kvx520 decode FILE [--out DIR]\n"
    "\n"
    "Reads a saved job stream, decodes every page's JBIG planes and writes, per page, the black and\n"
    "red planes as PBM files and the sheet as a PNG (red toner over white, black on top), laid out\n"
    "as the printer prints them, and prints a summary of each page as it goes. Pages are read and\n"
    "written one at a time, so a stream of any length needs the memory of one page.\n"
    "\n"
    "  --out DIR   where the files go [the current folder]\n"
    "  --help      this text\n"
    "\n"
    "Exit status: 0 when the whole stream was read, 1 when it is malformed or cannot be read.\n";

}  // namespace

// Usage errors return 2, and a file that cannot be opened, is empty, is malformed or holds no page
// returns 1. Example: {"job.prn", "--out", "pages"} decodes job.prn into the folder pages.
int decodeCommand(const std::vector<std::string>& args) {
    std::filesystem::path out = ".";
    std::optional<std::filesystem::path> file;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(kDecodeUsage, stdout);
            return 0;
        }
        if (args[i] == "--out") {
            if (i + 1 >= args.size()) {
                std::fputs("kvx520 decode: --out takes a folder\n", stderr);
                return 2;
            }
            out = args[++i];
        } else if (!file && (args[i].empty() || args[i][0] != '-')) {
            file = args[i];
        } else {
            std::fprintf(stderr, "kvx520 decode: unexpected argument '%s'\n", args[i].c_str());
            return 2;
        }
    }
    if (!file) {
        std::fputs(kDecodeUsage, stderr);
        return 2;
    }
    std::ifstream in(*file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kvx520 decode: %s: cannot be read\n", file->string().c_str());
        return 1;
    }
    // An empty file gets its own message here instead of going to the decoder.
    if (in.peek() == std::ifstream::traits_type::eof()) {
        std::fprintf(stderr, "kvx520 decode: %s: the file is empty\n", file->string().c_str());
        return 1;
    }
    // Read and written a page at a time: a long job needs the memory of one page only.
    const auto report = printer_sim::decodeJobStream(
        in, out, file->stem().string(), 1,
        [](const std::string& command) { std::printf("command %s\n", command.c_str()); },
        [](const printer_sim::PageReport& page) {
            // The summary line comes first, and the sheet line is printed only when the page's
            // report names a sheet file.
            std::printf("%s\n", printer_sim::pageLine(page).c_str());
            if (!page.sheetFile.empty()) std::printf("  sheet %s\n", page.sheetFile.string().c_str());
        });
    // Checked before report.ok, so a read failure is reported as such even when the decoder also
    // failed. End of file alone does not set bad().
    if (in.bad()) {
        std::fprintf(stderr, "kvx520 decode: %s: cannot be read to its end\n", file->string().c_str());
        return 1;
    }
    if (!report.ok) {
        std::fprintf(stderr, "kvx520 decode: %s: %s\n", file->string().c_str(), report.error.c_str());
        return 1;
    }
    // A stream that decodes without error but yields no page still fails.
    if (report.pages.empty()) {
        std::fprintf(stderr, "kvx520 decode: %s: no pages\n", file->string().c_str());
        return 1;
    }
    return 0;
}

}  // namespace kvx::apps
