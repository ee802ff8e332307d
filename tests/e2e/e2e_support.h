// Helpers of the end-to-end tests: running the kvx520 program, making raster pages, and
// looking at the sheets the printer side wrote.
#pragma once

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
