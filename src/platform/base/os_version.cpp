/*
 * Reads and writes the machine's version file, an INI file at a fixed Windows path, through the
 * profile routines. windowsVersion and nativeProcessor read its Version section with fallbacks
 * describing a readable 64-bit Windows 10, and writeOsVersion creates the file's host directory
 * and writes all four keys.
 */
#include "platform/base/os_version.h"

#include <filesystem>

#include "platform/fs/paths.h"
#include "platform/profile/profile.h"

namespace kvx::platform {

namespace {

constexpr const char* kSection = "Version";

// The word stored for each processor. Other is written as "other", which nativeProcessor reads
// back as Other because that word matches none of the three.
std::string processorWord(Processor processor) {
    switch (processor) {
        case Processor::X86: return "x86";
        case Processor::X64: return "x64";
        case Processor::Ia64: return "ia64";
        case Processor::Other: break;
    }
    return "other";
}

}  // namespace

std::string osVersionFilePath() { return "C:\\Windows\\System32\\config\\os.ini"; }

std::optional<OsVersion> windowsVersion() {
    const std::string file = osVersionFilePath();
    // Readable=0 makes the version call fail. The fallbacks 1, 10 and 0 stand for a readable
    // Windows 10.0.
    if (profile::readInt(file, kSection, "Readable", 1) == 0) return std::nullopt;
    OsVersion version;
    version.major = static_cast<unsigned>(profile::readInt(file, kSection, "Major", 10));
    version.minor = static_cast<unsigned>(profile::readInt(file, kSection, "Minor", 0));
    return version;
}

Processor nativeProcessor() {
    const std::string word = profile::readText(osVersionFilePath(), kSection, "Processor", "x64", 32);
    for (Processor p : {Processor::X86, Processor::X64, Processor::Ia64}) {
        std::string expected = processorWord(p);
        if (word.size() == expected.size()) {
            bool same = true;
            for (std::size_t i = 0; i < word.size(); ++i) {
                // OR-ing 0x20 lowers ASCII capitals and leaves digits unchanged, since '8', '6'
                // and '4' already have that bit, so "X64" matches "x64".
                same = same && (word[i] | 0x20) == expected[i];
            }
            if (same) return p;
        }
    }
    return Processor::Other;
}

bool writeOsVersion(unsigned major, unsigned minor, Processor processor, bool readable) {
    const std::string file = osVersionFilePath();
    std::error_code ec;
    // A failure to create the directory is ignored here. The writes that follow fail instead.
    std::filesystem::create_directories(hostPath(file).parent_path(), ec);
    // The writes stop at the first failure, so a false result may leave the earlier keys written.
    return profile::writeText(file, kSection, "Major", std::to_string(major)) &&
           profile::writeText(file, kSection, "Minor", std::to_string(minor)) &&
           profile::writeText(file, kSection, "Processor", processorWord(processor)) &&
           profile::writeText(file, kSection, "Readable", readable ? "1" : "0");
}

}  // namespace kvx::platform
