// The settings UI's process-wide state: the module, the paths of the message resource file
// and the shared state file, the product name, the help file, the item value names and the
// indices of Unidrv's two unnamed items. Filled lazily, once per process, and then only read.
#pragma once

#include <array>
#include <string>

#include "common/build_profile.h"
#include "platform/base/trace.h"
#include "platform/cpsui/cpsui.h"

namespace kvx::settings_ui {

inline constexpr platform::Tracer kTrace{"UI:  "};

// Item value names of the [ITEM] section, in this order: iv701, iv702, iv802, iv803, iv804.
enum ItemValue { kRotateOff, kRotateOn, kLight, kNormal, kDark, kItemValueCount };

struct UiProcessState {
    const BuildProfile* profile = nullptr;
    platform::HINSTANCE module = nullptr;
    bool pathsInitialised = false;
    std::string messageFile;  // Windows paths
    std::string stateFile;
    std::u16string productName;
    std::u16string helpFile;
    bool itemValuesLoaded = false;
    std::array<std::u16string, kItemValueCount> itemValues;
    int optAdvanced = 5;
    int optDither = 8;
    // The other-options page's "changed" flag (one open sheet per process).
    bool otherOptionsChanged = false;
};

UiProcessState& uiState();

// Binds the process to a build and remembers the module (the library's entry does it once).
void attachProcess(const BuildProfile& profile, platform::HINSTANCE module);
const BuildProfile& buildProfile();

// Sets the two paths once per process and clears a read-only attribute left on both files.
void initialisePaths();
// The message resource file of the current environment, without initialising anything.
std::string messageFilePath();
// Reads the product name ([COMMON] PRINTER_NAME) and sets the help file path
// (system directory + [FILENAME] FN_DRV_HLP).
void setHelpFilePath();

// Replaces the built-in item value names with the [ITEM] entries, once per process.
void GetItemValues();

// The text of dialog text `textId` from [DLG_MSG] ("T%03d" below 180, "I%03d" from 180),
// in a block of the sheet heap; null on failure.
platform::WCHAR* GetStringResource(platform::HANDLE heap, int defaultIndex, int textId);

// A UTF-16 copy of `text` in the sheet heap; null when the heap refuses.
platform::WCHAR* heapText(platform::HANDLE heap, std::u16string_view text);

// Forgets everything (tests run many "processes" in one).
void resetProcessState();

}  // namespace kvx::settings_ui
