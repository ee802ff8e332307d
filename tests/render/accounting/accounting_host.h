// A job through the Unidrv host and the render plug-in linked into the test, in a private
// machine root, with the shared state file read back the way another process reads it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/build_profile.h"
#include "common/oemdev_layout.h"
#include "pagestream/page_stream_reader.h"
#include "platform/unidrv/host.h"
#include "support/temp_machine_root.h"

namespace kvx::test {

// The program folder, as the installer leaves it (the plug-in never creates it).
void makeProgramFolder();
// A file's bytes as they lie on disk ("" when missing).
std::string rawFile(std::string_view windowsPath);

class AccountingHost {
public:
    explicit AccountingHost(std::u16string documentName = u"Document");

    platform::unidrv::UnidrvHost& host() { return *host_; }
    OEMDEV& settings() { return *reinterpret_cast<OEMDEV*>(host_->privateBlock().data()); }
    platform::DEVMODEW& devmode() { return host_->publicDevMode(); }
    TempMachineRoot& root() { return root_; }

    // A5 at 300 dpi keeps the pages small.
    void smallPaper();
    // enable(); then per document StartDoc, `pages` blank pages (whole or banded), EndDoc.
    void enable();
    void document(int pages, platform::unidrv::PagePath path = platform::unidrv::PagePath::Whole,
                  bool colour = false);
    void startDoc();
    void page(platform::unidrv::PagePath path = platform::unidrv::PagePath::Whole, bool colour = false);
    void endDoc();

    // The spooled pages, decoded.
    std::vector<pagestream::Page> pages();

    // The build's shared state file, read through the profile layer (values in UTF-8).
    static std::string read(std::string_view section, std::string_view key, std::string_view fallback = "<missing>");
    static int readInt(std::string_view section, std::string_view key, int fallback = -999);
    static void write(std::string_view section, std::string_view key, std::string_view value);
    // Its raw bytes as they lie on disk.
    std::string rawSharedState() const;

    // Puts the stand-in logger where the render plug-in starts the audit logger.
    void installStandInLogger() const;
    // What the stand-in logger wrote ("" when it never ran).
    std::string standInOutput() const;

private:
    TempMachineRoot root_;
    std::vector<std::uint8_t> spooled_;
    std::unique_ptr<platform::unidrv::UnidrvHost> host_;
    bool enabled_ = false;
};

}  // namespace kvx::test
