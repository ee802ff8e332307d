/*
 * Maps the running Windows version and processor to the installer's numeric WindowsKind. A kind in
 * turn gives the processor folder and the spooler environment name of its drivers. windowsKindOf
 * does the mapping. ClassifyWindows wraps it, keeping the caller's current kind when the version
 * is unknown or a 6.x or 10+ system reports an unlisted processor, and giving 5 for 5.2.
 * CheckWindowsVersion accepts or rejects by major version alone.
 */
#include "installer/windows_kind.h"

namespace kvx::installer {

using platform::OsVersion;
using platform::Processor;

namespace {

// The Other case breaks out of the switch so that it, and any value outside the enumeration,
// returns `other`.
WindowsKind byProcessor(Processor processor, WindowsKind x86, WindowsKind x64, WindowsKind ia64,
                        WindowsKind other) {
    switch (processor) {
        case Processor::X86: return x86;
        case Processor::X64: return x64;
        case Processor::Ia64: return ia64;
        case Processor::Other: break;
    }
    return other;
}

// 6.1 and every later system: the Windows 7 family of drivers, whose processor folders
// and environments the medium has. Later releases (6.3, 10.x, 11.x) take the same driver.
bool isRecentSystem(const OsVersion& v) { return (v.major == 6 && v.minor >= 1) || v.major >= 10; }

}  // namespace

WindowsKind windowsKindOf(std::optional<OsVersion> version, Processor processor) {
    // An unreadable version gives 5.
    if (!version) return 5;
    const OsVersion v = *version;
    if (v.major == 4 && v.minor == 0) return 1;
    if (v.major == 4 && v.minor == 10) return 2;
    if (v.major == 4 && v.minor == 90) return 3;
    if (v.major == 5 && v.minor == 0) return 4;
    if (v.major == 5 && v.minor == 1) return 6;
    // 5.2 gives 5 on x86 or another processor, but 11 on x64 and 12 on IA64, the same kinds as 6.1
    // and later.
    if (v.major == 5 && v.minor == 2) return byProcessor(processor, 5, 11, 12, 5);
    // On 6.0 an unlisted processor gives 0.
    if (v.major == 6 && v.minor == 0) return byProcessor(processor, 7, 8, 9, 0);
    if (isRecentSystem(v)) return byProcessor(processor, 10, 11, 12, 0);
    // Any unlisted version, such as 5.3 or 7.0, gives 0.
    return 0;
}

WindowsKind ClassifyWindows(WindowsKind current, std::optional<OsVersion> version, Processor processor) {
    if (!version) return current;
    const OsVersion v = *version;
    // 5.2 always gives 5 here, whatever the processor, unlike windowsKindOf.
    if (v.major == 5 && v.minor == 2) return 5;
    // For example, 6.1 on an unlisted processor keeps `current` instead of taking 0.
    if ((v.major == 6 || v.major >= 10) && processor == Processor::Other) return current;
    return windowsKindOf(version, processor);
}

WindowsKind ClassifyWindows(WindowsKind current) {
    return ClassifyWindows(current, platform::windowsVersion(), platform::nativeProcessor());
}

std::uint32_t CheckWindowsVersion(std::optional<OsVersion> version) {
    if (!version) return kResultWindowsNotAccepted;
    // 5.x, 6.x and 10 or later pass. 4.x and 7 to 9 return kResultWindowsNotAccepted.
    return version->major == 5 || version->major == 6 || version->major >= 10 ? 0 : kResultWindowsNotAccepted;
}

std::uint32_t CheckWindowsVersion() { return CheckWindowsVersion(platform::windowsVersion()); }

std::string_view processorFolderOf(WindowsKind kind) {
    if (kind == 8 || kind == 11) return "amd64";
    if (kind == 9 || kind == 12) return "ia64";
    // Every kind from 1 to 12 other than 8, 9, 11 and 12 uses "i386". Kind 0, and anything above
    // 12, gets an empty view.
    if (kind >= 1 && kind <= 12) return "i386";
    return {};
}

std::string_view environmentOf(WindowsKind kind) {
    if (kind == 8 || kind == 11) return "Windows x64";
    if (kind == 9 || kind == 12) return "Windows IA64";
    if (kind >= 1 && kind <= 12) return "Windows NT x86";
    return {};
}

bool is64BitKind(WindowsKind kind) { return kind == 8 || kind == 9 || kind == 11 || kind == 12; }

}  // namespace kvx::installer
