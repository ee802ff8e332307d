// The plug-in's two items in Unidrv's document tree and the tree's callback, which mirrors
// every item's selection into the private record.
#include <cstring>

#include "common/oemdev.h"
#include "platform/cpsui/heap.h"
#include "settings_ui/doc_items.h"
#include "settings_ui/oem_ui.h"
#include "settings_ui/ui_state.h"

namespace kvx::settings_ui {

using namespace platform;

namespace {

// The number of plug-in items requested from the document tree; only the first two are built.
constexpr DWORD kOemItemSlots = 7;
constexpr BYTE kBrightnessId = 102;
constexpr BYTE kRotate180Id = 109;
// Neither the advanced item nor the dither item carries a DMPubID, so mappedIdentifier gives them
// identifiers by their position.
constexpr BYTE kAdvancedId = 110;  // what the item at opt_advanced counts as
constexpr DWORD kBrightnessHelp = 1067;
constexpr DWORD kRotate180Help = 1074;

// Both blocks come from the caller's heap, zeroed; if the parameter array fails, the type is
// freed, so the caller gets all or nothing.
OPTTYPE* CreateOptType(HANDLE heap, WORD count) {
    auto* type = static_cast<OPTTYPE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(OPTTYPE)));
    if (type == nullptr) {
        kTrace.error("CreateOptType() failed to allocated memory for OPTTYPE!\r\n");
        return nullptr;
    }
    auto* params = static_cast<OPTPARAM*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(OPTPARAM) * count));
    if (params == nullptr) {
        kTrace.error("CreateOptType() failed to allocated memory for OPTPARAMs!\r\n");
        HeapFree(heap, 0, type);
        return nullptr;
    }
    type->cbSize = sizeof(OPTTYPE);
    type->Count = count;
    type->pOptParam = params;
    // Every parameter gets its cbSize; the caller fills pData and icons.
    for (WORD i = 0; i < count; ++i) params[i].cbSize = sizeof(OPTPARAM);
    return type;
}

bool AddCustomUIHelp_W3(HANDLE heap, OPTITEM& item, DWORD helpIndex) {
    auto* extension = static_cast<OIEXT*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(OIEXT)));
    if (extension == nullptr) {
        kTrace.error("AddCustomUIHelp_W3() Error Allocation Failed.\r\n");
        return false;
    }
    extension->cbSize = sizeof(OIEXT);
    extension->Flags = 0;
    extension->hInstCaller = nullptr;
    // The help path is copied into the heap, so the item does not point into uiState.
    extension->pHelpFile = heapText(heap, uiState().helpFile);
    item.pOIExt = extension;
    // The flag is needed for the tree to read pOIExt; without it, the help file and index have no
    // effect.
    item.Flags |= OPTIF_HAS_POIEXT;
    item.HelpIndex = helpIndex;
    return true;
}

void buildBrightness(HANDLE heap, OPTITEM& item, const OEMDEV* block) {
    const auto& values = uiState().itemValues;
    item.Level = 1;
    item.Flags = OPTIF_CALLBACK;
    item.pName = GetStringResource(heap, 4, 1247);
    item.DMPubID = kBrightnessId;
    // Without a record, the middle entry of the three, normal, is selected.
    item.Sel = block != nullptr ? block->Brightness : 1;
    item.pOptType = CreateOptType(heap, 3);
    if (item.pOptType != nullptr) {
        item.pOptType->Type = TVOT_LISTBOX;
        item.pOptType->pOptParam[0].pData = heapText(heap, values[kLight]);
        item.pOptType->pOptParam[1].pData = heapText(heap, values[kNormal]);
        item.pOptType->pOptParam[2].pData = heapText(heap, values[kDark]);
    }
    AddCustomUIHelp_W3(heap, item, kBrightnessHelp);
}

void buildRotate180(HANDLE heap, OPTITEM& item, const OEMDEV* block) {
    const auto& values = uiState().itemValues;
    item.Level = 1;
    item.Flags = OPTIF_CALLBACK;
    item.pName = GetStringResource(heap, 6, 1251);
    item.DMPubID = kRotate180Id;
    // Without a record, the item starts at off.
    item.Sel = block != nullptr ? block->Rotate180 : 0;
    item.pOptType = CreateOptType(heap, 2);
    if (item.pOptType != nullptr) {
        item.pOptType->Type = TVOT_2STATES;
        item.pOptType->pOptParam[0].pData = heapText(heap, values[kRotateOff]);
        item.pOptType->pOptParam[0].IconID = IDI_CPSUI_OFF;
        item.pOptType->pOptParam[1].pData = heapText(heap, values[kRotateOn]);
        item.pOptType->pOptParam[1].IconID = IDI_CPSUI_ON;
    }
    AddCustomUIHelp_W3(heap, item, kRotate180Help);
}

// The identifier an item counts as in the mapping.
int mappedIdentifier(int index, const OPTITEM& item) {
    // A driver-assigned DMPubID wins; position is consulted only for items that have none.
    if (item.DMPubID != 0) return item.DMPubID;
    if (index == uiState().optAdvanced) return kAdvancedId;
    if (index == uiState().optDither) return DMPUB_DITHERTYPE;
    return 0;
}

}  // namespace

LONG wrapCopyCount(LONG selection, LONG previous) {
    // Above 999, the count wraps to 1 only when stepping from 999 to 1000; any other value above
    // 999 clamps to 999.
    if (selection > 999) return previous == 999 && selection == 1000 ? 1 : 999;
    // A selection of 1 that was already 1 wraps down to 999.
    if (selection == 1 && previous == 1) return 999;
    return selection;
}

void mapItem(int identifier, SHORT s, DEVMODEW* publicDm, OEMDEV& dev) {
    switch (identifier) {
        // Selection 0 gives 1 and any other selection gives 2.
        case DMPUB_ORIENTATION: dev.Orientation = s == 0 ? 1 : 2; break;
        case DMPUB_COPIES_COLLATE:
            // The copy count goes into both records; collate is taken from the public record only
            // when there is one.
            if (publicDm != nullptr) publicDm->dmCopies = s;
            dev.Copies = s;
            if (publicDm != nullptr) dev.Collate = publicDm->dmCollate;
            break;
        // The selection is shifted down by one: selection 3 gives tray 2, and 0 stays 0.
        case DMPUB_DEFSOURCE: dev.Tray = static_cast<std::int16_t>(s >= 1 ? s - 1 : 0); break;
        case DMPUB_PRINTQUALITY:
            switch (s) {
                case 1: dev.PrintQuality = 1200; dev.YResolution = 1200; dev.xResolution = 1; break;
                // Selections 2 and 3 leave xResolution as it was; only 1 and the default set it.
                case 2: dev.PrintQuality = 1200; dev.YResolution = 600; break;
                case 3: dev.PrintQuality = 300; dev.YResolution = 300; break;
                default: dev.PrintQuality = 600; dev.YResolution = 600; dev.xResolution = 0; break;
            }
            break;
        case DMPUB_COLOR: kTrace.verbose("DMPUB_COLOR = %d \r\n", s); break;
        case DMPUB_DUPLEX:
            // Selections above 2 leave both fields unchanged.
            if (s == 0) {
                dev.DSided = 0;
            } else if (s == 1) {
                dev.DSided = 1;
                dev.ds_edge = 0;
            } else if (s == 2) {
                dev.DSided = 1;
                dev.ds_edge = 1;
            }
            break;
        // Selections 1 to 3 pick three distinct codes; every other selection, 0 included, picks
        // the fourth.
        case DMPUB_MEDIATYPE: dev.PaperType = s == 1 ? 358 : s == 2 ? 359 : s == 3 ? 360 : 357; break;
        case DMPUB_DITHERTYPE:
            if (s == 0) {
                dev.ColorEnable = 0;
                dev.ColorOption = 2;
            } else {
                dev.ColorEnable = 1;
                // Selection 0 turns colour off; selection n turns it on with option n minus 1, so
                // 3 gives option 2.
                dev.ColorOption = static_cast<std::int16_t>(s - 1);
            }
            break;
        case DMPUB_NUP:
            if (s == 0) {
                // Off clears all four N-up fields; any other selection is taken as the page count,
                // with order 0 and a frame.
                dev.PrintLayout = dev.NupPages = dev.NupOrder = dev.NupFrame = 0;
            } else {
                dev.PrintLayout = 1;
                dev.NupPages = s;
                dev.NupOrder = 0;
                dev.NupFrame = 1;
            }
            break;
        case DMPUB_PAGEORDER: dev.PageOrder = s; break;
        case kBrightnessId: dev.Brightness = s; break;
        case kRotate180Id: dev.Rotate180 = s; break;
        // The setting is inverted: selection 0 sets the flag, and any other selection clears it.
        case kAdvancedId: dev.UserSizeFlag = s == 0 ? 1 : 0; break;
        default: break;
    }
}

namespace {

void mapAllItems(const CPSUICBPARAM& callback, OEMCUIPPARAM& param) {
    auto* dev = static_cast<OEMDEV*>(param.pOEMDM);
    // A missing record or item array leaves everything as it was.
    if (dev == nullptr || callback.pOptItem == nullptr) return;
    for (int i = 0; i < callback.cOptItem; ++i) {
        const OPTITEM& item = callback.pOptItem[i];
        // Every item in the tree passes through mapItem; items whose identifier matches no case
        // are ignored.
        mapItem(mappedIdentifier(i, item), static_cast<SHORT>(item.Sel), param.pPublicDM, *dev);
    }
}

void refreshOwnItems(OEMCUIPPARAM& param) {
    const auto* dev = static_cast<const OEMDEV*>(param.pOEMDM);
    if (dev == nullptr || param.pOEMOptItems == nullptr) return;
    // Slot 0 is brightness and slot 1 is rotation, the order hrDocumentPropertyPage builds them
    // in.
    param.pOEMOptItems[0].Sel = dev->Brightness;
    param.pOEMOptItems[0].Flags |= OPTIF_CHANGED;
    param.pOEMOptItems[1].Sel = dev->Rotate180;
    param.pOEMOptItems[1].Flags |= OPTIF_CHANGED;
}

}  // namespace

LONG DocUICB2(CPSUICBPARAM* callback, OEMCUIPPARAM* param) {
    if (callback == nullptr || param == nullptr) return CPSUICB_ACTION_NONE;
    OPTITEM* current = callback->pCurItem;
    auto* dev = static_cast<OEMDEV*>(param->pOEMDM);
    switch (callback->Reason) {
        case CPSUICB_REASON_SEL_CHANGED:
            if (current != nullptr) {
                current->Flags |= OPTIF_CHANGED;
                // The copies item is the only one whose new selection is rewritten, so spinning
                // past either end wraps.
                if (current->DMPubID == DMPUB_COPIES_COLLATE) current->Sel = wrapCopyCount(current->Sel, callback->OldSel);
            }
            return CPSUICB_ACTION_OPTIF_CHANGED;
        case CPSUICB_REASON_ECB_CHANGED:
            if (current != nullptr) {
                current->Flags |= OPTIF_CHANGED;
                if (current->DMPubID == DMPUB_COPIES_COLLATE && dev != nullptr) {
                    // The check box beside the copies item drives collate directly in the private
                    // record.
                    dev->Collate = (current->Flags & OPTIF_ECB_CHECKED) != 0 ? 1 : 0;
                }
            }
            return CPSUICB_ACTION_OPTIF_CHANGED;
        case CPSUICB_REASON_APPLYNOW:
            mapAllItems(*callback, *param);
            return CPSUICB_ACTION_ITEMS_APPLIED;
        case CPSUICB_REASON_SETACTIVE:
            // The record is taken from the tree first, then the plug-in's own items are set back
            // from it and marked changed so the tree redraws them.
            mapAllItems(*callback, *param);
            refreshOwnItems(*param);
            return CPSUICB_ACTION_OPTIF_CHANGED;
        case CPSUICB_REASON_KILLACTIVE:
            mapAllItems(*callback, *param);
            return CPSUICB_ACTION_ITEMS_APPLIED;
        case CPSUICB_REASON_UNDO_CHANGES:
        case CPSUICB_REASON_OPTITEM_SETFOCUS:
        case CPSUICB_REASON_ABOUT:
            kTrace.verbose("DocUICB2() reason %d.\r\n", callback->Reason);
            return CPSUICB_ACTION_NONE;
        default: return CPSUICB_ACTION_NONE;
    }
}

HRESULT hrDocumentPropertyPage(OEMCUIPPARAM* param) {
    if (param == nullptr) {
        setLastErrorInvalid();
        return E_FAIL;
    }
    // First of two calls: with no item array, only the slot count is reported and nothing is
    // built.
    if (param->pOEMOptItems == nullptr) {
        param->cOEMOptItems = kOemItemSlots;
        kTrace.verbose("hrDocumentPropertyPage() requesting %d number of items.\r\n", static_cast<int>(kOemItemSlots));
        return S_OK;
    }
    param->OEMCUIPCallback = &DocUICB2;

    auto& s = uiState();
    // These indices are used when no item without a DMPubID is found in the scan below.
    s.optAdvanced = 5;
    s.optDither = 8;
    DWORD next = 0;
    // The first item without a DMPubID becomes the advanced item, and the scan for the dither item
    // resumes just after it. With IDs missing on items 4 and 7, advanced is 4 and dither is 7.
    for (; next < param->cDrvOptItems; ++next) {
        if (param->pDrvOptItems[next].DMPubID == 0) {
            s.optAdvanced = static_cast<int>(next);
            ++next;
            break;
        }
    }
    for (; next < param->cDrvOptItems; ++next) {
        if (param->pDrvOptItems[next].DMPubID == 0) {
            s.optDither = static_cast<int>(next);
            break;
        }
    }
    kTrace.verbose("opt_advanced = %d \r\n", s.optAdvanced);
    kTrace.verbose("opt_dither = %d \r\n", s.optDither);

    auto* dev = static_cast<OEMDEV*>(param->pOEMDM);
    if (dev != nullptr) RefreshUserForms(*dev, param->hPrinter);

    // The tree may supply fewer slots than requested, so only what it gave is cleared.
    const DWORD slots = std::min(param->cOEMOptItems, kOemItemSlots);
    for (DWORD i = 0; i < slots; ++i) {
        std::memset(&param->pOEMOptItems[i], 0, sizeof(OPTITEM));
        param->pOEMOptItems[i].cbSize = sizeof(OPTITEM);
        param->pOEMOptItems[i].DMPubID = 0;
    }
    param->dwFlags |= 1;

    initialisePaths();
    setHelpFilePath();
    GetItemValues();

    if (dev != nullptr && param->pPublicDM != nullptr && dev->ZoomOptions == 0 &&
        dev->ZoomPaperSize != param->pPublicDM->dmPaperSize) {
        dev->ZoomPaperSize = param->pPublicDM->dmPaperSize;
    }
    // The two items are built only when the tree supplied at least two slots.
    if (slots >= 2) {
        buildBrightness(param->hOEMHeap, param->pOEMOptItems[0], dev);
        buildRotate180(param->hOEMHeap, param->pOEMOptItems[1], dev);
    }
    kTrace.verbose("add %d items.\r\n", 2);
    return S_OK;
}

}  // namespace kvx::settings_ui
