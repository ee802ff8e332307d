// What the plug-in keeps for the whole process, as the printer's page numbering and the
// separation's screens need it: one object, handed to the page job and the hooks that use it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace kvx::render {

struct ProcessState {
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

// The plug-in's one instance, for the hooks to hand on; nothing below the hooks calls this.
ProcessState& processState();

}  // namespace kvx::render
