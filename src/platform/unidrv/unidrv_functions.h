// Unidrv's own implementation of every function a plug-in may hook (internal to the host).
#pragma once

#include "platform/gdi/ddi.h"

namespace kvx::platform::unidrv {

// The function table Unidrv passes to a plug-in's EnablePDEV.
const DRVENABLEDATA& unidrvFunctionTable();

// Unidrv's own function of a DDI index, or null.
PFN unidrvFunction(ULONG index);

}  // namespace kvx::platform::unidrv
