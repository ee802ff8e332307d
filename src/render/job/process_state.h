// Render state shared by every page device of the process.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace kvx::render {

struct RenderState {
    // Pages finished in the current document.
    std::atomic<std::uint16_t> sPageNum{0};
    // Whether StartDoc records the document name.
    std::atomic<bool> documentNameToggle{true};
    // Set at EndDoc; the next EnablePDEV clears it and starts the page count again.
    std::atomic<bool> pdevReset{false};
    // Exponent of the contrast curve, computed at each StartDoc.
    double contrastExponent = 1.0;
    // Phase offsets of the brightness and colour screens; reset by each StartBanding.
    std::array<std::uint32_t, 4> screenPhases{};
};

RenderState& renderState();

// The page end step: one page (or poster tile) has been sent. Returns the new count.
std::uint16_t advancePageNumber();

}  // namespace kvx::render
