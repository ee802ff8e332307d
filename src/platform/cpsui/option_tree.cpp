/*
 * Presents a driver's OPTITEM array as tree rows and writes user edits back into that same array.
 * The page keeps only a pointer to the items, so the array must outlive it. rows() and findItem()
 * consider only items that have a name and lack OPTIF_HIDE. choose, setNumber and checkExtended
 * change Sel or the check-box flag in place. They run the driver's callback when the item has
 * OPTIF_CALLBACK and then call sheetChanged. notify turns sheet notifications into callback
 * reasons.
 */
#include "platform/cpsui/option_tree.h"

#include <string_view>

#include "platform/base/codepage.h"
#include "platform/ui/message.h"

namespace kvx::platform {

// A null pointer gives "". Otherwise the UTF-16 text up to its terminating zero is converted to
// UTF-8.
std::string cpsuiText(const WCHAR* text) {
    if (text == nullptr) return {};
    return utf16ToUtf8(std::u16string_view(text));
}

OptionTreePage::OptionTreePage(std::string title, OPTITEM* items, WORD count, Callback callback)
    : title_(std::move(title)), items_(items), count_(count), callback_(std::move(callback)) {}

bool OptionTreePage::shown(const OPTITEM& item) const {
    return item.pName != nullptr && (item.Flags & OPTIF_HIDE) == 0;
}

std::vector<ui::TreeRow> OptionTreePage::rows() const {
    std::vector<ui::TreeRow> rows;
    for (int i = 0; i < count_; ++i) {
        const OPTITEM& item = items_[i];
        if (!shown(item)) continue;
        ui::TreeRow row;
        row.item = i;
        row.level = item.Level;
        row.name = cpsuiText(item.pName);
        row.enabled = (item.Flags & OPTIF_DISABLED) == 0;
        const OPTTYPE* type = item.pOptType;
        // An item with no type or no values is shown as a heading.
        if (type == nullptr || type->pOptParam == nullptr) {
            row.kind = ui::TreeRow::Kind::Header;
        } else if (type->Type == TVOT_UDARROW) {
            row.kind = ui::TreeRow::Kind::Number;
            row.selection = item.Sel;
            // With Sel 2 and a first value named "copies", the row's value reads "2 copies"; an
            // empty unit name leaves just "2".
            row.minimum = static_cast<int>(type->pOptParam[1].IconID);
            row.maximum = static_cast<int>(type->pOptParam[1].lParam);
            row.value = std::to_string(item.Sel);
            std::string unit = cpsuiText(type->pOptParam[0].pData);
            if (!unit.empty()) row.value += " " + unit;
        } else {
            row.kind = ui::TreeRow::Kind::Choices;
            // The choices are the values' display names. The value is set only when Sel indexes
            // one, so Sel -1 leaves it empty.
            for (int v = 0; v < type->Count; ++v) row.choices.push_back(cpsuiText(type->pOptParam[v].pData));
            row.selection = item.Sel;
            if (item.Sel >= 0 && item.Sel < type->Count) row.value = row.choices[static_cast<std::size_t>(item.Sel)];
        }
        // The extended check box appears only when the pointer is set, it is not hidden, and the
        // union holds a check box rather than a push button.
        if (item.pExtChkBox != nullptr && (item.Flags & OPTIF_EXT_HIDE) == 0 &&
            (item.Flags & OPTIF_EXT_IS_EXTPUSH) == 0) {
            row.extendedCheck = cpsuiText(item.pExtChkBox->pTitle);
            row.extendedChecked = (item.Flags & OPTIF_ECB_CHECKED) != 0;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

int OptionTreePage::findItem(std::string_view name) const {
    for (int i = 0; i < count_; ++i) {
        // Matches on the converted name. Among shown items with the same name, the first wins; -1
        // means none matched.
        if (shown(items_[i]) && cpsuiText(items_[i].pName) == name) return i;
    }
    return -1;
}

void OptionTreePage::call(WORD reason, OPTITEM* current, LONG oldSelection) {
    if (!callback_) return;
    // Zero-initialised, so hDlg, Flags, UserData and Result reach the callback as null or 0.
    CPSUICBPARAM param{};
    param.cbSize = sizeof(CPSUICBPARAM);
    param.Reason = reason;
    param.pOptItem = items_;
    param.cOptItem = count_;
    param.pCurItem = current;
    param.OldSel = oldSelection;
    // The callback's answer is kept for the caller to read after the edit.
    lastAction_ = callback_(param);
}

bool OptionTreePage::choose(int index, int selection) {
    if (index < 0 || index >= count_) return false;
    OPTITEM& item = items_[index];
    const OPTTYPE* type = item.pOptType;
    if (!shown(item) || (item.Flags & OPTIF_DISABLED) != 0 || type == nullptr || type->Type == TVOT_UDARROW ||
        selection < 0 || selection >= type->Count) {
        return false;
    }
    const LONG old = item.Sel;
    item.Sel = selection;
    item.Flags |= OPTIF_CHANGED;
    // The previous selection goes along so the callback can compare with it or restore it.
    if ((item.Flags & OPTIF_CALLBACK) != 0) call(CPSUICB_REASON_SEL_CHANGED, &item, old);
    sheetChanged();
    return true;
}

bool OptionTreePage::setNumber(int index, int value) {
    if (index < 0 || index >= count_) return false;
    OPTITEM& item = items_[index];
    const OPTTYPE* type = item.pOptType;
    if (!shown(item) || (item.Flags & OPTIF_DISABLED) != 0 || type == nullptr || type->Type != TVOT_UDARROW) {
        return false;
    }
    const LONG old = item.Sel;
    // The up-down control hands on what was typed or stepped to; the item's callback bounds it.
    item.Sel = value;
    item.Flags |= OPTIF_CHANGED;
    if ((item.Flags & OPTIF_CALLBACK) != 0) call(CPSUICB_REASON_SEL_CHANGED, &item, old);
    sheetChanged();
    return true;
}

bool OptionTreePage::checkExtended(int index, bool checked) {
    if (index < 0 || index >= count_) return false;
    OPTITEM& item = items_[index];
    // Fails when the item is not shown, has no check box, or has OPTIF_EXT_HIDE or
    // OPTIF_EXT_DISABLED set.
    if (!shown(item) || item.pExtChkBox == nullptr || (item.Flags & (OPTIF_EXT_HIDE | OPTIF_EXT_DISABLED)) != 0) {
        return false;
    }
    if (checked) {
        item.Flags |= OPTIF_ECB_CHECKED;
    } else {
        item.Flags &= ~OPTIF_ECB_CHECKED;
    }
    // The selection is unchanged here, so the current Sel is passed as the old one.
    if ((item.Flags & OPTIF_CALLBACK) != 0) call(CPSUICB_REASON_ECB_CHANGED, &item, item.Sel);
    sheetChanged();
    return true;
}

void OptionTreePage::notify(int code) {
    switch (code) {
        // Page-level reasons name the first item as current with 0 as the old selection; other
        // codes are ignored.
        case ui::PSN_SETACTIVE: call(CPSUICB_REASON_SETACTIVE, items_, 0); break;
        case ui::PSN_KILLACTIVE: call(CPSUICB_REASON_KILLACTIVE, items_, 0); break;
        case ui::PSN_APPLY: call(CPSUICB_REASON_APPLYNOW, items_, 0); break;
        default: break;
    }
}

}  // namespace kvx::platform
