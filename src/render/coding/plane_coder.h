// Which JBIG encoder codes the page planes: the fast coder (src/jbig) unless the environment
// variable KVX520_CODER is "jbigkit", which selects JBIG-KIT's encoder for comparison. Both
// write the same bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kvx::render {

enum class PlaneCoder { Fast, JbigKit };

inline constexpr const char* kPlaneCoderVariable = "KVX520_CODER";

PlaneCoder chosenPlaneCoder();

// Codes `height` rows of planeStride(width) bytes as an image planeStride(width) * 8 pixels
// wide, appending to `out`. False when the rows are too short or memory ran out (nothing is
// appended then).
bool codeWithFastCoder(std::span<const std::uint8_t> rows, std::uint32_t width, std::uint32_t height,
                       std::vector<std::uint8_t>& out);

}  // namespace kvx::render
