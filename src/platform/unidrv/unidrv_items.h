// Unidrv's own items of the document tree: built from the printer description and the
// public device mode, and written back into the public device mode when applied.
//
// The list, in this order: orientation, copies (with the collate box when the description
// has a Collate feature), paper size, paper source, print quality, the advanced printing
// features switch, duplex, media type, halftoning, pages per sheet, page order. The two
// items without a public setting (advanced features, halftoning) carry identifier 0, as the
// description's own features do. Every value's OPTPARAM::lParam holds the public value it
// stands for; OPTITEM::UserData says which public setting the item writes.
//
// Unidrv keeps the selections of the three items that have no public setting of their own
// (advanced features, halftoning, page order) in its part of the device mode, so that a
// sheet opened again shows what was chosen. This Unidrv has no part of its own before the
// plug-in's block: it keeps them in public members no other component uses, halftoning in
// dmDitherType, the advanced features switch and the page order in the two reserved ones,
// each as the lParam of the chosen value (0 being the first value).
#pragma once

#include <vector>

#include "platform/cpsui/cpsui.h"
#include "platform/cpsui/heap.h"
#include "platform/gdi/devmode.h"
#include "platform/unidrv/printer_description.h"

namespace kvx::platform::unidrv {

inline constexpr DWORD DEVMODEW::*kAdvancedMember = &DEVMODEW::dmReserved1;
inline constexpr DWORD DEVMODEW::*kHalftoneMember = &DEVMODEW::dmDitherType;
inline constexpr DWORD DEVMODEW::*kPageOrderMember = &DEVMODEW::dmReserved2;

std::vector<OPTITEM> buildUnidrvItems(const PrinterDescription* description, const DEVMODEW& dm, SheetHeap& heap);

// Writes the selections of Unidrv's items (those built above) into the public device mode.
void applyUnidrvItems(const OPTITEM* items, int count, DEVMODEW& dm);

// Copies those three settings from `in` to `out` where `in` holds one of the item's values.
void keepUnidrvOwnSettings(const DEVMODEW& in, DEVMODEW& out);

}  // namespace kvx::platform::unidrv
