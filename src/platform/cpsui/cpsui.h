// The common property-sheet UI (CPSUI): the item, option type, option value and item
// extension records a driver fills for the document tree, the callback block, the codes the
// tree's callback hears and answers, and the records that add pages to a sheet.
//
// The records keep the published 64-bit layouts: their size fields are checked by whoever
// receives them, so every size and offset below is fixed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/com/types.h"

namespace kvx::platform {

using LPARAM = std::intptr_t;
using WPARAM = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using INT_PTR = std::intptr_t;
using HWND = void*;
using HINSTANCE = void*;

// ---- Option values and types ----

struct OPTPARAM {
    WORD cbSize;
    BYTE Flags;
    BYTE Style;
    WCHAR* pData;      // the value's display name
    ULONG_PTR IconID;  // an icon number of CPSUI's own or of the caller
    LPARAM lParam;
    ULONG_PTR dwReserved[2];
};
// These asserts fail the build if padding ever differs from the published layout, rather than
// handing the receiver a misread record. Here cbSize, Flags and Style fill four bytes, and four
// bytes of padding put pData on its 8-byte boundary.
static_assert(offsetof(OPTPARAM, pData) == 8);
static_assert(offsetof(OPTPARAM, IconID) == 16);
static_assert(offsetof(OPTPARAM, lParam) == 24);
// The 8-byte header, pData, IconID, lParam and two reserved words of 8 bytes each make 48.
static_assert(sizeof(OPTPARAM) == 48);

// cbSize, Type and Flags take four bytes, so Count sits at 4 and BegCtrlID at 6. pOptParam starts
// at 8 and Style at 16. Three reserved WORDs end at 24, and three reserved pointers bring the
// total to 48.
struct OPTTYPE {
    WORD cbSize;
    BYTE Type;   // TVOT_*
    BYTE Flags;
    WORD Count;  // number of OPTPARAM values
    WORD BegCtrlID;
    OPTPARAM* pOptParam;
    WORD Style;
    WORD wReserved[3];
    ULONG_PTR dwReserved[3];
};
static_assert(offsetof(OPTTYPE, Count) == 4);
static_assert(offsetof(OPTTYPE, pOptParam) == 8);
static_assert(offsetof(OPTTYPE, Style) == 16);
static_assert(sizeof(OPTTYPE) == 48);

inline constexpr BYTE TVOT_2STATES = 0;
inline constexpr BYTE TVOT_3STATES = 1;
// For an up-down type, the option tree reads the range from the second OPTPARAM (IconID as
// minimum, lParam as maximum) and the unit from the first one's pData.
inline constexpr BYTE TVOT_UDARROW = 2;
inline constexpr BYTE TVOT_TRACKBAR = 3;
inline constexpr BYTE TVOT_SCROLLBAR = 4;
inline constexpr BYTE TVOT_LISTBOX = 5;
inline constexpr BYTE TVOT_COMBOBOX = 6;
inline constexpr BYTE TVOT_EDITBOX = 7;
inline constexpr BYTE TVOT_PUSHBUTTON = 8;
inline constexpr BYTE TVOT_CHKBOX = 9;

// ---- Item extension (help) ----

struct OIEXT {
    // The two WORDs plus four bytes of padding place hInstCaller at 8 and pHelpFile at 16. Four
    // reserved pointers then end the record at 56.
    WORD cbSize;
    WORD Flags;
    HINSTANCE hInstCaller;
    WCHAR* pHelpFile;
    ULONG_PTR dwReserved[4];
};
static_assert(offsetof(OIEXT, hInstCaller) == 8);
static_assert(offsetof(OIEXT, pHelpFile) == 16);
static_assert(sizeof(OIEXT) == 56);

// The extended check box some items carry (copies: "collate").
struct EXTCHKBOX {
    // pTitle sits at 8, pSeparator at 16, pCheckedName at 24 and IconID at 32. The four reserved
    // WORDs take 40 to 48, and two reserved pointers end the record at 64.
    WORD cbSize;
    WORD Flags;
    WCHAR* pTitle;
    WCHAR* pSeparator;
    WCHAR* pCheckedName;
    ULONG_PTR IconID;
    WORD wReserved[4];
    ULONG_PTR dwReserved[2];
};
static_assert(offsetof(EXTCHKBOX, pTitle) == 8);
static_assert(sizeof(EXTCHKBOX) == 64);

// ---- Items ----

struct OPTITEM {
    // Level and DlgPageIdx fill bytes 2 and 3, so Flags sits at 4 without padding. The fields from
    // UserData on are each eight bytes up to HelpIndex at 48. DMPubID, UserItemID and wReserved
    // then fill 52 to 56, so pOIExt lands at 56 and the three reserved pointers end at 88.
    WORD cbSize;
    BYTE Level;
    BYTE DlgPageIdx;
    DWORD Flags;  // OPTIF_*
    ULONG_PTR UserData;
    WCHAR* pName;
    // The union is as wide as its pointer member, so a LONG selection uses only the first four of
    // its eight bytes.
    union {
        LONG Sel;
        WCHAR* pSel;
    };
    // Which member is live depends on OPTIF_EXT_IS_EXTPUSH. The option tree treats the pointer as
    // a check box only while that flag is clear.
    union {
        EXTCHKBOX* pExtChkBox;
        void* pExtPush;
    };
    OPTTYPE* pOptType;
    DWORD HelpIndex;
    BYTE DMPubID;  // DMPUB_*; 0 for the printer description's own features
    BYTE UserItemID;
    WORD wReserved;
    OIEXT* pOIExt;
    ULONG_PTR dwReserved[3];
};
static_assert(offsetof(OPTITEM, Flags) == 4);
static_assert(offsetof(OPTITEM, UserData) == 8);
static_assert(offsetof(OPTITEM, pName) == 16);
static_assert(offsetof(OPTITEM, Sel) == 24);
static_assert(offsetof(OPTITEM, pExtChkBox) == 32);
static_assert(offsetof(OPTITEM, pOptType) == 40);
static_assert(offsetof(OPTITEM, HelpIndex) == 48);
static_assert(offsetof(OPTITEM, DMPubID) == 52);
static_assert(offsetof(OPTITEM, pOIExt) == 56);
static_assert(sizeof(OPTITEM) == 88);

// Single-bit flags combined in OPTITEM::Flags. The option tree sets OPTIF_CHANGED on each edit. It
// reads HIDE, DISABLED, CALLBACK and the EXT bits to decide what to show and accept.
inline constexpr DWORD OPTIF_COLLAPSE = 0x00000001;
inline constexpr DWORD OPTIF_HIDE = 0x00000002;
inline constexpr DWORD OPTIF_CALLBACK = 0x00000004;
inline constexpr DWORD OPTIF_CHANGED = 0x00000008;
inline constexpr DWORD OPTIF_CHANGEONCE = 0x00000010;
inline constexpr DWORD OPTIF_DISABLED = 0x00000020;
inline constexpr DWORD OPTIF_ECB_CHECKED = 0x00000040;
inline constexpr DWORD OPTIF_EXT_HIDE = 0x00000080;
inline constexpr DWORD OPTIF_EXT_DISABLED = 0x00000100;
inline constexpr DWORD OPTIF_SEL_AS_HICON = 0x00000200;
inline constexpr DWORD OPTIF_EXT_IS_EXTPUSH = 0x00000400;
inline constexpr DWORD OPTIF_NO_GROUPBOX_NAME = 0x00000800;
inline constexpr DWORD OPTIF_OVERLAY_WARNING_ICON = 0x00001000;
inline constexpr DWORD OPTIF_OVERLAY_STOP_ICON = 0x00002000;
inline constexpr DWORD OPTIF_OVERLAY_NO_ICON = 0x00004000;
inline constexpr DWORD OPTIF_INITIAL_TVITEM = 0x00008000;
inline constexpr DWORD OPTIF_HAS_POIEXT = 0x00010000;

// Public settings the items stand for.
inline constexpr BYTE DMPUB_NONE = 0;
inline constexpr BYTE DMPUB_ORIENTATION = 1;
inline constexpr BYTE DMPUB_SCALE = 2;
inline constexpr BYTE DMPUB_COPIES_COLLATE = 3;
inline constexpr BYTE DMPUB_DEFSOURCE = 4;
inline constexpr BYTE DMPUB_PRINTQUALITY = 5;
inline constexpr BYTE DMPUB_COLOR = 6;
inline constexpr BYTE DMPUB_DUPLEX = 7;
inline constexpr BYTE DMPUB_TTOPTION = 8;
inline constexpr BYTE DMPUB_FORMNAME = 9;
inline constexpr BYTE DMPUB_ICMMETHOD = 10;
inline constexpr BYTE DMPUB_ICMINTENT = 11;
inline constexpr BYTE DMPUB_MEDIATYPE = 12;
inline constexpr BYTE DMPUB_DITHERTYPE = 13;
inline constexpr BYTE DMPUB_OUTPUTBIN = 14;
inline constexpr BYTE DMPUB_QUALITY = 15;
inline constexpr BYTE DMPUB_NUP = 16;
inline constexpr BYTE DMPUB_PAGEORDER = 17;
inline constexpr BYTE DMPUB_USER = 100;

// ---- The tree's callback ----

struct CPSUICBPARAM {
    // Reason takes bytes 2 to 4, and padding to 8 aligns hDlg. cOptItem and Flags share the word
    // at 24, with padding before pCurItem at 32. OldSel, UserData and Result follow at 40, 48 and
    // 56, making 64.
    WORD cbSize;
    WORD Reason;  // CPSUICB_REASON_*
    HWND hDlg;
    OPTITEM* pOptItem;  // the whole item list of the tree
    // A WORD count limits what one callback block can describe to 65535 items.
    WORD cOptItem;
    WORD Flags;
    OPTITEM* pCurItem;
    union {
        LONG OldSel;
        WCHAR* pOldSel;
    };
    ULONG_PTR UserData;
    ULONG_PTR Result;
};
static_assert(offsetof(CPSUICBPARAM, hDlg) == 8);
static_assert(offsetof(CPSUICBPARAM, pOptItem) == 16);
static_assert(offsetof(CPSUICBPARAM, cOptItem) == 24);
static_assert(offsetof(CPSUICBPARAM, pCurItem) == 32);
static_assert(offsetof(CPSUICBPARAM, OldSel) == 40);
static_assert(offsetof(CPSUICBPARAM, Result) == 56);
static_assert(sizeof(CPSUICBPARAM) == 64);

// The option tree sends SEL_CHANGED, ECB_CHANGED, SETACTIVE, KILLACTIVE and APPLYNOW; the other
// reasons are only declared here.
inline constexpr WORD CPSUICB_REASON_SEL_CHANGED = 0;
inline constexpr WORD CPSUICB_REASON_PUSHBUTTON = 1;
inline constexpr WORD CPSUICB_REASON_ECB_CHANGED = 2;
inline constexpr WORD CPSUICB_REASON_DLGPROC = 3;
inline constexpr WORD CPSUICB_REASON_UNDO_CHANGES = 4;
inline constexpr WORD CPSUICB_REASON_EXTPUSH = 5;
inline constexpr WORD CPSUICB_REASON_APPLYNOW = 6;
inline constexpr WORD CPSUICB_REASON_OPTITEM_SETFOCUS = 7;
inline constexpr WORD CPSUICB_REASON_ITEMS_REVERTED = 8;
inline constexpr WORD CPSUICB_REASON_ABOUT = 9;
inline constexpr WORD CPSUICB_REASON_SETACTIVE = 10;
inline constexpr WORD CPSUICB_REASON_KILLACTIVE = 11;

// Answers a tree callback returns; the option tree keeps the last one it receives.
inline constexpr LONG CPSUICB_ACTION_NONE = 0;
inline constexpr LONG CPSUICB_ACTION_OPTIF_CHANGED = 1;
inline constexpr LONG CPSUICB_ACTION_REINIT_ITEMS = 2;
inline constexpr LONG CPSUICB_ACTION_NO_APPLY_EXIT = 3;
inline constexpr LONG CPSUICB_ACTION_ITEMS_APPLIED = 4;

// CPSUI's built-in icon numbers the items name.
inline constexpr ULONG_PTR IDI_CPSUI_OFF = 64023;
inline constexpr ULONG_PTR IDI_CPSUI_ON = 64024;

// ---- Pages and sheets ----

struct PROPSHEETPAGEW;
using DLGPROC = INT_PTR (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// dwSize and dwFlags fill the first eight bytes, then each field is pointer-sized from hInstance
// at 8 to hActCtx at 88, giving 96.
struct PROPSHEETPAGEW {
    DWORD dwSize;
    DWORD dwFlags;  // PSP_*
    HINSTANCE hInstance;
    union {
        // A template given by number stores it as the pointer's value through MAKEINTRESOURCEW;
        // resourceNumber reads it back.
        const WCHAR* pszTemplate;  // a dialog number in its low word (MAKEINTRESOURCE)
        const void* pResource;
    };
    union {
        void* hIcon;
        const WCHAR* pszIcon;
    };
    const WCHAR* pszTitle;
    DLGPROC pfnDlgProc;
    LPARAM lParam;
    void* pfnCallback;
    UINT* pcRefParent;
    const WCHAR* pszHeaderTitle;
    const WCHAR* pszHeaderSubTitle;
    HANDLE hActCtx;
};
static_assert(offsetof(PROPSHEETPAGEW, hInstance) == 8);
static_assert(offsetof(PROPSHEETPAGEW, pszTemplate) == 16);
static_assert(offsetof(PROPSHEETPAGEW, pszTitle) == 32);
static_assert(offsetof(PROPSHEETPAGEW, pfnDlgProc) == 40);
static_assert(offsetof(PROPSHEETPAGEW, lParam) == 48);
static_assert(sizeof(PROPSHEETPAGEW) == 96);

inline constexpr DWORD PSP_DLGINDIRECT = 0x0001;
inline constexpr DWORD PSP_USETITLE = 0x0008;
inline constexpr DWORD PSP_HASHELP = 0x0020;

// Not constexpr: a reinterpret_cast never is a constant expression (clang says so).
inline const WCHAR* MAKEINTRESOURCEW(int id) {
    // Going through WORD keeps only the low 16 bits: 101 round-trips through resourceNumber
    // unchanged, while 70000 comes back as 4464.
    return reinterpret_cast<const WCHAR*>(static_cast<std::uintptr_t>(static_cast<WORD>(id)));
}
inline int resourceNumber(const WCHAR* resource) {
    // The mask returns the low word of the pointer's value, which is the dialog number only when
    // the pointer came from MAKEINTRESOURCEW.
    return static_cast<int>(reinterpret_cast<std::uintptr_t>(resource) & 0xFFFF);
}

using PFNCOMPROPSHEET = LONG_PTR (*)(HANDLE comPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2);

// Function codes passed as the `function` argument of a PFNCOMPROPSHEET call.
inline constexpr UINT CPSFUNC_ADD_HPROPSHEETPAGE = 0;
inline constexpr UINT CPSFUNC_ADD_PROPSHEETPAGEW = 1;
inline constexpr UINT CPSFUNC_SET_RESULT = 9;

// The four WORDs fill eight bytes with no padding, so hComPropSheet sits at 8. pfnComPropSheet,
// lParamInit, UserData and Result follow at 16, 24, 32 and 40, making 48.
struct PROPSHEETUI_INFO {
    WORD cbSize;
    WORD Version;  // PROPSHEETUI_INFO_VERSION
    WORD Flags;
    WORD Reason;  // PROPSHEETUI_REASON_*
    HANDLE hComPropSheet;
    PFNCOMPROPSHEET pfnComPropSheet;
    LPARAM lParamInit;
    ULONG_PTR UserData;
    ULONG_PTR Result;
};
static_assert(offsetof(PROPSHEETUI_INFO, hComPropSheet) == 8);
static_assert(offsetof(PROPSHEETUI_INFO, pfnComPropSheet) == 16);
static_assert(offsetof(PROPSHEETUI_INFO, lParamInit) == 24);
static_assert(offsetof(PROPSHEETUI_INFO, Result) == 40);
static_assert(sizeof(PROPSHEETUI_INFO) == 48);

inline constexpr WORD PROPSHEETUI_INFO_VERSION = 0x0100;
inline constexpr WORD PROPSHEETUI_REASON_INIT = 0;
inline constexpr WORD PROPSHEETUI_REASON_GET_INFO_HEADER = 1;
inline constexpr WORD PROPSHEETUI_REASON_DESTROY = 2;
inline constexpr WORD PROPSHEETUI_REASON_SET_RESULT = 3;
inline constexpr WORD PROPSHEETUI_REASON_GET_ICON = 4;

// cbSize and Flags plus padding put pTitle at 8. hWndParent and hInst sit at 16 and 24, and the
// icon union at 32 ends the record at 40.
struct PROPSHEETUI_INFO_HEADER {
    WORD cbSize;
    WORD Flags;
    const WCHAR* pTitle;
    HWND hWndParent;
    HINSTANCE hInst;
    union {
        void* hIcon;
        ULONG_PTR IconID;
    };
};
static_assert(offsetof(PROPSHEETUI_INFO_HEADER, pTitle) == 8);
static_assert(sizeof(PROPSHEETUI_INFO_HEADER) == 40);

// The two WORDs and four bytes of padding put hSetResult at 8 and Result at 16, for 24 bytes.
struct SETRESULT_INFO {
    WORD cbSize;
    WORD wReserved;
    HANDLE hSetResult;
    LONG_PTR Result;
};
static_assert(offsetof(SETRESULT_INFO, Result) == 16);
static_assert(sizeof(SETRESULT_INFO) == 24);

// Sheet results.
inline constexpr LONG_PTR CPSUI_CANCEL = 0;
inline constexpr LONG_PTR CPSUI_OK = 1;

}  // namespace kvx::platform
