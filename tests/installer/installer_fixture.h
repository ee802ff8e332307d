// A private machine with an installation medium on drive D: whose every file holds its own
// path on the medium, and an installer session that records what the installer shows.
#pragma once

#include <string>
#include <vector>

#include "installer/print_driver.h"
#include "platform/ui/message_box.h"
#include "support/temp_machine_root.h"

namespace kvx::installer::test {

class InstallerFixture {
public:
    InstallerFixture();

    // Writes every medium file of both builds for the processor folder given, each holding
    // its medium-relative path ("pc\amd64\RER520AD_ARIROD.DLL").
    void writeMedium(std::string_view processorFolder = "amd64");
    // The Windows path of a file on the medium.
    static std::string onMedium(std::string_view relative) { return "D:\\" + std::string(relative); }

    kvx::test::TempMachineRoot root;
    RecordingProgressView progress;
    platform::ui::ScriptedMessageBoxes boxes;
    std::vector<int> pumped;  // every message-pumping wait, in milliseconds
    InstallerSession session;
};

// The driver dir of the 32-bit installer, and its version folder.
inline constexpr const char* kDriverDir = "C:\\Windows\\System32\\spool\\drivers\\W32X86";
inline constexpr const char* kVersionFolder = "C:\\Windows\\System32\\spool\\drivers\\W32X86\\3";
inline constexpr const char* kProgramFolder = "C:\\Program Files (x86)\\VARQ\\KVX520DL";
inline constexpr const char* kSystemDir = "C:\\Windows\\System32";

}  // namespace kvx::installer::test
