// What every hook needs: the page device behind a surface and Unidrv's function of a slot.
#pragma once

#include "render/oem_pdev.h"

namespace kvx::render {

inline platform::PDEVOBJ pdevOf(const platform::SURFOBJ* surface) {
    return surface != nullptr ? static_cast<platform::PDEVOBJ>(surface->dhpdev) : nullptr;
}

inline platform::PDEVOBJ pdevOf(platform::DHPDEV dhpdev) { return static_cast<platform::PDEVOBJ>(dhpdev); }

// Unidrv's function of a slot as its own type; null when there is none.
template <typename Fn>
Fn unidrvFunction(platform::PDEVOBJ pdevobj, HookSlot slot) {
    const OEMPDEV* pdev = oemPdev(pdevobj);
    return pdev != nullptr ? reinterpret_cast<Fn>(pdev->pfnUnidrv[slot]) : nullptr;
}

}  // namespace kvx::render
