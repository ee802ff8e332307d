// The Windows version and processor this machine reports (GetVersionExA and
// GetNativeSystemInfo).
//
// A machine root is a 64-bit Windows 10 unless its file "C:\Windows\System32\config\os.ini"
// says otherwise:
//   [Version] Major=10  Minor=0  Processor=x64     (x86, x64, ia64 or any other word)
//             Readable=1                           (0: the version call fails)
// so that a test can stand for Windows XP, Vista or an IA-64 server.
#pragma once

#include <optional>
#include <string>

namespace kvx::platform {

enum class Processor { X86, X64, Ia64, Other };

struct OsVersion {
    unsigned major = 10;
    unsigned minor = 0;
};

// The Windows path of the machine's version file.
std::string osVersionFilePath();

// GetVersionExA: nullopt when the call fails.
std::optional<OsVersion> windowsVersion();
// GetNativeSystemInfo's processor architecture.
Processor nativeProcessor();

// Writes the machine's version file (for tests and tools that stand for another system).
bool writeOsVersion(unsigned major, unsigned minor, Processor processor, bool readable = true);

}  // namespace kvx::platform
