/*
 * Runs the kvx520 program as a child process and builds and reads the pixel pages the tests
 * compare. `runProgram` and `runKvx520` start the program, collect its standard output until it
 * ends, then wait for it and take its standard error. `RunningKvx520` forks the program into the
 * background instead and keeps its PID and, once reaped, its raw wait status. `Picture` values go
 * out as PBM or PPM files, come back from PBM files, and `cutOut` reduces one pixel value to its
 * bounding box and a text mask.
 */
#include "e2e/e2e_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "platform/process/child_process.h"

namespace kvx::e2e {

// If the child cannot start, the result keeps status -1 and `err` holds the start error. Otherwise
// standard output is read until `read` gives no value or zero bytes. Only then does the call wait,
// and standard error is taken after the wait.
RunResult runProgram(const std::vector<std::string>& argv) {
    RunResult result;
    std::string error;
    auto child = platform::ChildProcess::start(argv, &error);
    if (!child) {
        result.err = error;
        return result;
    }
    std::vector<std::uint8_t> buffer(4096);
    while (auto n = child->read(buffer)) {
        if (*n == 0) break;
        result.out.append(reinterpret_cast<const char*>(buffer.data()), *n);
    }
    result.status = child->wait();
    result.err = child->errorOutput();
    return result;
}

RunResult runKvx520(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {KVX520_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv);
}

// The argument pointers are built before the fork, so the child only opens files, duplicates
// descriptors and execs. Its standard error goes to a truncated `errorFile`, and its standard
// input comes from /dev/null. An exec failure ends the child with status 127.
RunningKvx520::RunningKvx520(const std::vector<std::string>& args, const std::filesystem::path& errorFile) {
    std::vector<std::string> argv = {KVX520_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        const int err = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err >= 0) ::dup2(err, 2);
        const int none = ::open("/dev/null", O_RDONLY);
        if (none >= 0) ::dup2(none, 0);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
}

// A set `status_` means `waitFor` has already reaped the child, so it is neither signalled nor
// waited for again. A failed fork leaves `pid_` at -1, and nothing is killed.
RunningKvx520::~RunningKvx520() {
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

// Polls with WNOHANG every 20 ms until `limit` has passed. A limit of 0 makes exactly one check.
// Once it has ended, later calls return the stored status without calling waitpid.
std::optional<int> RunningKvx520::waitFor(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!status_) {
        int raw = 0;
        if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
            status_ = raw;
            break;
        }
        if (std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

// Covers columns x to x+w-1 and rows y to y+h-1, so a width or height of 0 changes nothing.
void Picture::fill(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, std::uint8_t value) {
    for (std::uint32_t j = y; j < y + h; ++j) {
        for (std::uint32_t i = x; i < x + w; ++i) pixels[std::size_t{j} * width + i] = value;
    }
}

void writePbm(const std::filesystem::path& file, const Picture& picture) {
    std::ofstream out(file, std::ios::binary);
    out << "P4\n# test page\n" << picture.width << " " << picture.height << "\n";
    // Each row takes whole bytes, for example 2480 pixels give 310 bytes, and 10 pixels give 2
    // bytes with the last 6 bits left clear.
    const std::size_t stride = (picture.width + 7) / 8;
    std::vector<char> row(stride);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            // Each row is packed leftmost pixel first into the high bit. Any nonzero value, red
            // included, sets the bit.
            if (picture.at(x, y) != 0) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        }
        out.write(row.data(), static_cast<std::streamsize>(stride));
    }
}

void writePpm(const std::filesystem::path& file, const Picture& picture) {
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    for (std::uint8_t p : picture.pixels) {
        // A pixel of 0 gives white, 2 gives pure red, and any other value gives black.
        const char rgb[3] = {static_cast<char>(p == 0 || p == 2 ? 255 : 0), static_cast<char>(p == 0 ? 255 : 0),
                             static_cast<char>(p == 0 ? 255 : 0)};
        out.write(rgb, 3);
    }
}

std::optional<Picture> readPbm(const std::filesystem::path& file) {
    const std::string bytes = readFile(file);
    std::size_t pos = 0;
    auto token = [&]() -> std::string {
        // Skips white space and whole `#` comment lines before each header token.
        while (pos < bytes.size() && (std::isspace(static_cast<unsigned char>(bytes[pos])) || bytes[pos] == '#')) {
            if (bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
            } else {
                ++pos;
            }
        }
        std::string t;
        while (pos < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[pos]))) t.push_back(bytes[pos++]);
        return t;
    };
    if (token() != "P4") return std::nullopt;
    const auto w = static_cast<std::uint32_t>(std::stoul(token()));
    const auto h = static_cast<std::uint32_t>(std::stoul(token()));
    // Steps over the single white-space byte that ends the height, where the packed rows begin.
    ++pos;
    const std::size_t stride = (w + 7) / 8;
    // A file shorter than its header promises gives nullopt instead of reading past its end.
    if (bytes.size() < pos + stride * h) return std::nullopt;
    Picture picture(w, h);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const auto byte = static_cast<std::uint8_t>(bytes[pos + y * stride + x / 8]);
            if ((byte >> (7 - x % 8)) & 1) picture.pixels[std::size_t{y} * w + x] = 1;
        }
    }
    return picture;
}

std::optional<Cut> cutOut(const Picture& picture, std::uint8_t value) {
    std::uint32_t x0 = picture.width, y0 = picture.height, x1 = 0, y1 = 0;
    bool any = false;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            if (picture.at(x, y) != value) continue;
            any = true;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    }
    if (!any) return std::nullopt;
    // Width and height count both ends, so matches at (3,5) and (7,6) give x 3, y 5, width 5,
    // height 2.
    Cut cut{x0, y0, x1 - x0 + 1, y1 - y0 + 1, {}};
    for (std::uint32_t y = y0; y <= y1; ++y) {
        std::string row;
        for (std::uint32_t x = x0; x <= x1; ++x) row.push_back(picture.at(x, y) == value ? '#' : '.');
        cut.rows.push_back(std::move(row));
    }
    return cut;
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened gives an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kvx::e2e
