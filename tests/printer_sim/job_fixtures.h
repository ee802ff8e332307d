// Job streams for the simulator's tests, made the way the render plug-in makes them: page
// objects with JBIG planes coded by JBIG-KIT, between the job's start and end commands.
#pragma once

#include <string>
#include <vector>

#include "render/coding/plane_test_support.h"

namespace kvx::printer_sim::testing {

inline std::string block(const std::string& key, const std::string& payload) {
    std::string out;
    for (std::size_t at = 0; at < payload.size(); at += 32768) {
        const std::string part = payload.substr(at, 32768);
        out += key + "#" + std::to_string(part.size()) + "=" + part + ";";
    }
    return out;
}

inline std::string bytesOf(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A blank page as the banded path sends a monochrome one: a blank black plane and a blank
// red plane of empty stripes.
inline std::string blankPage(std::uint32_t width, std::uint32_t height) {
    const auto blank = bytesOf(render::blankJbigPlane(width, height));
    return "Origin.Top=+0;Origin.Left=+0;RasterObject.Width=" + std::to_string(width) +
           ";RasterObject.Height=" + std::to_string(height) + ";" + block("RasterObject.Data", blank) +
           "Event=EndofPlane;" + block("RasterObject.RedData", blank) + "Event=EndOfPage;";
}

// A page with text-like toner in both planes, fixed by `seed`.
inline std::string patternPage(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    auto black = test::patternPlane(width, height, seed);
    auto red = test::patternPlane(width, height, seed + 100);
    return "Origin.Top=+0;Origin.Left=+0;RasterObject.Width=" + std::to_string(width) +
           ";RasterObject.Height=" + std::to_string(height) + ";" +
           block("RasterObject.Data", bytesOf(*render::codeJbig(black.bits, width, height))) + "Event=EndofPlane;" +
           block("RasterObject.RedData", bytesOf(*render::codeJbig(red.bits, width, height))) + "Event=EndOfPage;";
}

// A page of noise in both planes: its JBIG data is about as large as the planes.
inline std::string noisePage(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    auto black = test::noisePlane(width, height, seed);
    auto red = test::noisePlane(width, height, seed + 1);
    return "Origin.Top=+0;Origin.Left=+0;RasterObject.Width=" + std::to_string(width) +
           ";RasterObject.Height=" + std::to_string(height) + ";" +
           block("RasterObject.Data", bytesOf(*render::codeJbig(black.bits, width, height))) + "Event=EndofPlane;" +
           block("RasterObject.RedData", bytesOf(*render::codeJbig(red.bits, width, height))) + "Event=EndOfPage;";
}

// Toner dots of the pattern plane `seed` (the sheet mirrors it, which keeps the count).
inline std::size_t patternDots(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    auto plane = test::patternPlane(width, height, seed);
    std::size_t dots = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) dots += test::pixel(plane, x, y) ? 1 : 0;
    }
    return dots;
}

inline std::string job(const std::vector<std::string>& pages) {
    std::string out = "Event=StartOfJob;Copies=1;";
    for (const auto& p : pages) out += p;
    return out + "Event=EndOfJob;";
}

}  // namespace kvx::printer_sim::testing
