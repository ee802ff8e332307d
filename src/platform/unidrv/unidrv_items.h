// Unidrv's own items of the document tree: built from the printer description and the
// public device mode, and written back into the public device mode when applied.
//
// The list, in this order: orientation, copies (with the collate box when the description
// has a Collate feature), paper size, paper source, print quality, the advanced printing
// features switch, duplex, media type, halftoning, pages per sheet, page order. The two
// items without a public setting (advanced features, halftoning) carry identifier 0, as the
// description's own features do. Every value's OPTPARAM::lParam holds the public value it
// stands for; OPTITEM::UserData says which public setting the item writes.
#pragma once

#include <vector>

#include "platform/cpsui/cpsui.h"
#include "platform/cpsui/heap.h"
#include "platform/gdi/devmode.h"
#include "platform/unidrv/printer_description.h"

namespace kvx::platform::unidrv {

std::vector<OPTITEM> buildUnidrvItems(const PrinterDescription* description, const DEVMODEW& dm, SheetHeap& heap);

// Writes the selections of Unidrv's items (those built above) into the public device mode.
void applyUnidrvItems(const OPTITEM* items, int count, DEVMODEW& dm);

}  // namespace kvx::platform::unidrv
