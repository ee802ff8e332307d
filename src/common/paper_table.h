// The render plug-in's paper numbers 0 to 45 and their lookups.
//
// Rows 25 to 42 hold the user forms of the print server; they are process-wide and are
// rewritten whenever device-mode defaults enumerate the forms.
#pragma once

#include <optional>

#include "platform/base/trace.h"

namespace kvx {

inline constexpr int kPaperIndexCount = 46;
inline constexpr int kFirstUserFormIndex = 25;
inline constexpr int kUserFormSlots = 18;
inline constexpr int kUserDefinedPaperIndex = 43;
inline constexpr int kUserMinimumPaperIndex = 44;
inline constexpr int kUserMaximumPaperIndex = 45;

struct PaperRow {
    int formCode;         // Windows paper number (above 256: the driver's own forms)
    int width;            // 0.1 mm
    int length;           // 0.1 mm
    int printableWidth;   // dots at 1200 dpi; 0 where it is computed from the page
    int printableHeight;
};

// Row of a paper index; a copy, so a concurrent form enumeration cannot tear it.
// Precondition: 0 <= index < kPaperIndexCount.
PaperRow paperRow(int index);

// Stores the k-th user form (0 <= k < kUserFormSlots) into row 25 + k.
void setUserFormSlot(int k, int width, int length);

// The first of indexes 0 to 43 whose form code is `formCode`.
std::optional<int> paperIndexByFormCode(int formCode);

// Index of a paper known only by its size (0.1 mm); 43 when nothing matches (traced).
int ChangedPaperSize(int width, int length, const platform::Tracer& tracer);

// Lookup by form code, falling back to the size match.
int paperIndexOf(int formCode, int width, int length, const platform::Tracer& tracer);

// Indexes whose pages are always reduced: A3, B4, B 11X17, A3F, A3 Wide.
bool isLargePaper(int index);

struct PrintableSize {
    int width;   // dots
    int height;  // dots
};

// Printable size of an index at xDpi × yDpi (each dividing 1200). The user-defined size and
// the user forms take the page's own paper width and length (0.1 mm) less 5 mm a side.
PrintableSize printableSize(int index, int xDpi, int yDpi, int paperWidth, int paperLength);

}  // namespace kvx
