/*
 * Keeps one process-wide UiProcessState in a function-local static and fills parts of it lazily
 * from the message resource file through profile::readTextW. The paths and the item value names
 * load once, each guarded by its flag. setHelpFilePath rereads the product and help names on every
 * call. Dialog texts are copied into blocks of the caller's heap, which the caller then owns.
 * resetProcessState clears everything except the bound profile and module.
 */
#include "settings_ui/ui_state.h"

#include <algorithm>
#include <cstring>

#include "common/shared_state.h"
#include "platform/base/last_error.h"
#include "platform/cpsui/heap.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/paths.h"
#include "platform/profile/profile.h"

namespace kvx::settings_ui {

using namespace platform;

namespace {

// The index into this table is the defaultIndex of GetStringResource. For example, index 2
// supplies the fallback title of the other-options page, and index 9 that of the About page.
constexpr std::array<const char16_t*, 10> kStringDefaults{
    u"布局", u"纸张-质量", u"其他设置", u"纸张类型", u"明亮度", u"墨粉量保存", u"旋转180度", u"用户表格", u"打印机设置", u"关于"};

// Keys and defaults pair by index in ItemValue order. For example, kItemKeys[kLight] is iv802,
// with fallback Light.
constexpr std::array<const char16_t*, kItemValueCount> kItemKeys{u"iv701", u"iv702", u"iv802", u"iv803", u"iv804"};
constexpr std::array<const char16_t*, kItemValueCount> kItemDefaults{u"Off", u"On", u"Light", u"Normal", u"Dark"};

constexpr std::size_t kTextCapacity = 260;

// Each byte becomes one UTF-16 code unit; nothing is decoded.
std::u16string wide(std::string_view text) {
    return std::u16string(text.begin(), text.end());  // ASCII names only
}

}  // namespace

UiProcessState& uiState() {
    static UiProcessState state;
    return state;
}

// The profile and module are carried over because attachProcess() sets them only once, and a reset
// must not unbind the process.
void resetProcessState() {
    const BuildProfile* profile = uiState().profile;
    HINSTANCE module = uiState().module;
    uiState() = UiProcessState{};
    uiState().profile = profile;
    uiState().module = module;
}

void attachProcess(const BuildProfile& profile, HINSTANCE module) {
    uiState().profile = &profile;
    uiState().module = module;
}

// Without attachProcess(), the USB profile is used.
const BuildProfile& buildProfile() { return uiState().profile != nullptr ? *uiState().profile : usbProfile(); }

// The path is always resolved for kEnvironmentX64.
std::string messageFilePath() { return state::messageResourcePath(buildProfile(), kEnvironmentX64); }

void initialisePaths() {
    auto& s = uiState();
    // The paths follow the profile bound at the first call. Later profile changes do not move
    // them.
    if (s.pathsInitialised) return;
    s.messageFile = messageFilePath();
    s.stateFile = state::sharedStatePath(buildProfile());
    // The installation may leave the files read-only; both are written by value later.
    setFileAttributes(s.messageFile, FILE_ATTRIBUTE_NORMAL);
    setFileAttributes(s.stateFile, FILE_ATTRIBUTE_NORMAL);
    s.pathsInitialised = true;
    kTrace.verbose("Paths: %s, %s\r\n", s.messageFile.c_str(), s.stateFile.c_str());
}

// This has no loaded flag, so every sheet initialisation reads the file again. The product name is
// limited to 32 units and the help name to 16, and the help file is placed in the System32 folder.
void setHelpFilePath() {
    auto& s = uiState();
    const std::string file = messageFilePath();
    s.productName = profile::readTextW(file, u"COMMON", u"PRINTER_NAME", wide(buildProfile().productName), 32);
    const std::u16string helpName = profile::readTextW(file, u"FILENAME", u"FN_DRV_HLP", u"R7UZO0DE.HLP", 16);
    s.helpFile = wide(knownFolderPath(KnownFolder::System32)) + u"\\" + helpName;
}

// Each of the five names falls back to its built-in default when [ITEM] lacks the key.
void GetItemValues() {
    auto& s = uiState();
    if (s.itemValuesLoaded) {
        kTrace.verbose("GetItemValues()...The values were set already.\r\n");
        return;
    }
    kTrace.verbose("Enter GetItemValues()\r\n");
    const std::string file = messageFilePath();
    for (int i = 0; i < kItemValueCount; ++i) {
        s.itemValues[static_cast<std::size_t>(i)] =
            profile::readTextW(file, u"ITEM", kItemKeys[static_cast<std::size_t>(i)],
                               kItemDefaults[static_cast<std::size_t>(i)], kTextCapacity);
    }
    s.itemValuesLoaded = true;
}

WCHAR* heapText(HANDLE heap, std::u16string_view text) {
    // The block holds text.size() + 1 units. For example, the 4-character fingerprint title takes
    // 10 bytes, including its terminator.
    auto* block = static_cast<WCHAR*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, (text.size() + 1) * sizeof(WCHAR)));
    if (block == nullptr) return nullptr;
    std::copy(text.begin(), text.end(), block);
    block[text.size()] = u'\0';
    return block;
}

WCHAR* GetStringResource(HANDLE heap, int defaultIndex, int textId) {
    auto* buffer = static_cast<WCHAR*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, kTextCapacity * sizeof(WCHAR)));
    if (buffer == nullptr) {
        kTrace.error("GetStringResource() failed to allocate string buffer!\r\n");
        return nullptr;
    }
    char key[16];
    std::snprintf(key, sizeof key, textId < 180 ? "T%03d" : "I%03d", textId);
    // An unknown defaultIndex gives an empty fallback, so a missing entry then fails with null.
    const bool known = defaultIndex >= 0 && defaultIndex < static_cast<int>(kStringDefaults.size());
    const std::u16string text = profile::readTextW(messageFilePath(), u"DLG_MSG", wide(key),
                                                   known ? kStringDefaults[static_cast<std::size_t>(defaultIndex)] : u"",
                                                   kTextCapacity);
    // An empty text frees the buffer and returns null. The LoadString trace always reports 0.
    if (text.empty()) {
        kTrace.error("LoadString() returned %d! (Last Error was %d)\r\n", 0, static_cast<int>(lastError()));
        kTrace.error("GetStringResource() failed to load string resource %d!\r\n", textId);
        HeapFree(heap, 0, buffer);
        return nullptr;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = u'\0';
    // Keep only what the text needs.
    auto* shrunk = static_cast<WCHAR*>(HeapReAlloc(heap, 0, buffer, (text.size() + 1) * sizeof(WCHAR)));
    return shrunk != nullptr ? shrunk : buffer;
}

}  // namespace kvx::settings_ui
