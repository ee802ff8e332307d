// Helpers of the end-to-end tests: running the kvx520 program, making raster pages, and
// looking at the sheets the printer side wrote.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kvx::e2e {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `argv[0]` with the arguments argv[1..], reads its output and waits for it.
RunResult runProgram(const std::vector<std::string>& argv);

// Runs the kvx520 program with `args` and waits for it.
RunResult runKvx520(const std::vector<std::string>& args);

// The kvx520 program running in the background, its standard error going to a file, so
// that a test can signal it and see how it ends. Killed (SIGKILL) when still running at
// destruction.
class RunningKvx520 {
public:
    RunningKvx520(const std::vector<std::string>& args, const std::filesystem::path& errorFile);
    ~RunningKvx520();
    RunningKvx520(const RunningKvx520&) = delete;
    RunningKvx520& operator=(const RunningKvx520&) = delete;

    int pid() const { return pid_; }
    // The raw wait status once it has ended within `limit`, else nullopt.
    std::optional<int> waitFor(std::chrono::milliseconds limit);

private:
    int pid_ = -1;
    std::optional<int> status_;
};

// A page of pixels, 0 white, 1 black, 2 red (rows top to bottom).
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;

    Picture(std::uint32_t w, std::uint32_t h) : width(w), height(h), pixels(std::size_t{w} * h, 0) {}
    void fill(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, std::uint8_t value);
    std::uint8_t at(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t{y} * width + x]; }
};

void writePbm(const std::filesystem::path& file, const Picture& picture);  // red counts as black
void writePpm(const std::filesystem::path& file, const Picture& picture);

// A PBM file's pixels (1 = black), or nullopt.
std::optional<Picture> readPbm(const std::filesystem::path& file);

// The smallest rectangle holding every pixel equal to `value` (nullopt: none), and the
// mask of those pixels inside it, as text rows of '#' and '.' for readable failures.
struct Cut {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    std::vector<std::string> rows;
};
std::optional<Cut> cutOut(const Picture& picture, std::uint8_t value);

std::string readFile(const std::filesystem::path& file);

}  // namespace kvx::e2e
