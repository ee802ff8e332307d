// Which JBIG encoder codes the page planes: the fast coder (src/jbig) unless the environment
// variable KVX520_CODER is "jbigkit", which selects JBIG-KIT's encoder for comparison. Both
// write the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kvx::render {

enum class PlaneCoder { Fast, JbigKit };

inline constexpr const char* kPlaneCoderVariable = "KVX520_CODER";

PlaneCoder chosenPlaneCoder();

// Codes `height` rows of planeStride(width) bytes as an image planeStride(width) * 8 pixels
// wide, handing the coded bytes to `write` a stripe at a time. False when the rows are too
// short (nothing is written) or memory ran out.
bool codeWithFastCoder(std::span<const std::uint8_t> rows, std::uint32_t width, std::uint32_t height,
                       void (*write)(const std::uint8_t* bytes, std::size_t size, void* target), void* target);

}  // namespace kvx::render
