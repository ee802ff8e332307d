#include "render/render_state.h"

namespace kvx::render {

RenderState& renderState() {
    static RenderState state;
    return state;
}

std::uint16_t advancePageNumber() {
    return static_cast<std::uint16_t>(renderState().sPageNum.fetch_add(1) + 1);
}

}  // namespace kvx::render
