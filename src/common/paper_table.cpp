/*
 * Holds the process-wide table of 46 paper rows, each a form code, a size in 0.1 mm and printable
 * dots at 1200 dpi, and the lookups over it. Rows 0 to 24 are fixed papers, 25 to 42 user-form
 * slots that setUserFormSlot resizes, and 43 to 45 the user-defined, minimum and maximum sizes.
 * One mutex guards every read and write of the table, and readers get rows by value. A paper is
 * found by form code first, then by exact size, with row 43 as the last resort.
 */
#include "common/paper_table.h"

#include <array>
#include <cassert>
#include <mutex>

namespace kvx {
namespace {

// Template for the user-form slots: an A4-sized free form whose printable size stays zero, since
// printableSize computes these rows from the page.
constexpr PaperRow kFreeForm{0, 2100, 2970, 0, 0};

std::array<PaperRow, kPaperIndexCount> initialTable() {
    std::array<PaperRow, kPaperIndexCount> rows{{
        {9, 2100, 2970, 9920, 14016},     // 0 A4
        {8, 2970, 4200, 13552, 19360},    // 1 A3
        {11, 1480, 2100, 6976, 9920},     // 2 A5
        {12, 2570, 3640, 11664, 16720},   // 3 B4 (JIS)
        {13, 1820, 2570, 8576, 12096},    // 4 B5 (JIS)
        {1, 2159, 2794, 10176, 13184},    // 5 Letter
        {357, 1397, 2159, 6120, 9720},    // 6 Half Letter
        {5, 2159, 3556, 9720, 16320},     // 7 Legal
        {359, 2032, 2667, 9120, 12120},   // 8 Govt-Letter
        {358, 2159, 3302, 10010, 15316},  // 9 Govt-Legal
        {362, 2794, 4318, 12720, 19920},  // 10 B 11X17
        {7, 1842, 2667, 8416, 12316},     // 11 Executive
        {360, 2100, 3300, 9636, 15306},   // 12 F4
        {374, 1949, 2699, 9152, 12736},   // 13 16K
        {70, 1050, 1480, 4928, 6976},     // 14 A6
        {377, 1280, 1820, 6016, 8576},    // 15 B6
        {375, 1350, 1950, 6336, 9152},    // 16 32K
        {37, 984, 1905, 4460, 8716},      // 17 Envelope Monarch
        {20, 1048, 2413, 4760, 11116},    // 18 Envelope #10
        {27, 1100, 2200, 4912, 10010},    // 19 Envelope DL
        {28, 1620, 2290, 7370, 10534},    // 20 Envelope C5
        {31, 1140, 1620, 5102, 7370},     // 21 Envelope C6
        {361, 1760, 2500, 7832, 11330},   // 22 Envelope ISO B5
        {365, 3112, 4572, 14220, 21120},  // 23 A3F
        {363, 3280, 4530, 15016, 20920},  // 24 A3 Wide
    }};
    // Slot k gets form code 376 + k: slot 0 is 376, slot 17 is 393.
    for (int k = 0; k < kUserFormSlots; ++k) {
        rows[kFirstUserFormIndex + k] = kFreeForm;
        rows[kFirstUserFormIndex + k].formCode = 376 + k;  // Free1 … Free18
    }
    // Rows 43 to 45 share code 256. The code lookup stops at 43, so 256 resolves to the
    // user-defined row.
    rows[kUserDefinedPaperIndex] = {256, 2100, 2970, 0, 0};
    rows[kUserMinimumPaperIndex] = {256, 980, 1480, 0, 0};
    rows[kUserMaximumPaperIndex] = {256, 2160, 3556, 0, 0};
    return rows;
}

// Every access to table takes this lock.
std::mutex tableMutex;
std::array<PaperRow, kPaperIndexCount> table = initialTable();

}  // namespace

PaperRow paperRow(int index) {
    // The index is checked only by assert, so release builds read out of range on a bad index.
    assert(index >= 0 && index < kPaperIndexCount);
    std::lock_guard lock(tableMutex);
    return table[static_cast<std::size_t>(index)];
}

// Only the size changes; the slot keeps its form code 376 + k.
void setUserFormSlot(int k, int width, int length) {
    assert(k >= 0 && k < kUserFormSlots);
    std::lock_guard lock(tableMutex);
    auto& row = table[static_cast<std::size_t>(kFirstUserFormIndex + k)];
    row.width = width;
    row.length = length;
}

// Linear search of rows 0 to 43, first match wins, so rows 44 and 45 are never returned.
std::optional<int> paperIndexByFormCode(int formCode) {
    std::lock_guard lock(tableMutex);
    for (int index = 0; index <= kUserDefinedPaperIndex; ++index) {
        if (table[static_cast<std::size_t>(index)].formCode == formCode) return index;
    }
    return std::nullopt;
}

// Fixed sizes come first, then the user-form slots, then 43. Several papers also match 0.1 mm off
// their table size, and envelopes #10, C5 and C6 match on length alone: any width with length 2413
// gives 18. Sizes not listed, such as A4, match only a slot of equal size; slots still on their
// initial 2100 by 2970 make A4 give 25.
int ChangedPaperSize(int width, int length, const platform::Tracer& tracer) {
    auto is = [&](int w, int l) { return width == w && length == l; };
    if (is(1397, 2159)) return 6;
    if (is(2032, 2667)) return 8;
    if (is(2159, 3302)) return 9;
    if (is(2099, 3299)) return 12;
    if (is(1949, 2699) || is(1950, 2700)) return 13;
    if (is(1350, 1950)) return 16;
    if (is(1760, 2501) || is(1759, 2500)) return 22;
    if (length == 2413) return 18;
    if (is(1099, 2199)) return 19;
    if (length == 2289) return 20;
    if (length == 1619) return 21;
    if (is(1759, 2499)) return 22;
    if (is(2794, 4318)) return 10;
    if (is(3279, 4529) || is(3280, 4530)) return 24;
    if (is(3111, 4572) || is(3112, 4572)) return 23;
    {
        // Slots change at run time, so this scan takes the lock.
        std::lock_guard lock(tableMutex);
        for (int index = kFirstUserFormIndex; index < kFirstUserFormIndex + kUserFormSlots; ++index) {
            const auto& row = table[static_cast<std::size_t>(index)];
            if (row.width == width && row.length == length) return index;
        }
    }
    tracer.verbose("no match ... V_USE \r\n");
    return kUserDefinedPaperIndex;
}

int paperIndexOf(int formCode, int width, int length, const platform::Tracer& tracer) {
    if (auto index = paperIndexByFormCode(formCode)) return *index;
    return ChangedPaperSize(width, length, tracer);
}

bool isLargePaper(int index) { return index == 1 || index == 3 || index == 10 || index == 23 || index == 24; }

PrintableSize printableSize(int index, int xDpi, int yDpi, int paperWidth, int paperLength) {
    // A non-positive resolution gives 0 by 0.
    if (xDpi <= 0 || yDpi <= 0) return {0, 0};
    if (index >= 0 && index < kFirstUserFormIndex) {
        const auto row = paperRow(index);
        // Equal to table / (1200 / dpi) for every dpi dividing 1200, and defined for any other.
        return {row.printableWidth * xDpi / 1200, row.printableHeight * yDpi / 1200};
    }
    // Page size less 100 (5 mm a side) at 254 tenths of a mm per inch: width 2100 at 600 dpi gives
    // 2000 × 600 / 254 = 4724.
    return {(paperWidth - 100) * xDpi / 254, (paperLength - 100) * yDpi / 254};
}

}  // namespace kvx
