/*
 * Implements AccountingHost, which builds a UnidrvHost around the render plug-in under the OEM
 * render CLSID and appends every spooled byte to spooled_. It drives enable, StartDoc, blank pages
 * and EndDoc, and reads the output back as page-stream pages and the shared state file as profile
 * values. Each instance owns a TempMachineRoot, so Windows paths are mapped through hostPath into
 * that private root. enable runs once per instance and startDoc calls it, so document can be
 * called again on the same host. Failures go through gtest assertions, and an ASSERT inside a void
 * helper returns only from that helper.
 */
#include "render/accounting/accounting_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/shared_state.h"
#include "platform/fs/paths.h"
#include "platform/profile/profile.h"
#include "render/accounting/accounting.h"
#include "render/plugin.h"
#include "support/inproc_plugin.h"

namespace kvx::test {

using namespace platform;
using namespace platform::unidrv;

void makeProgramFolder() { std::filesystem::create_directories(hostPath(state::programFolder())); }

// A missing file leaves the stream unopened, so nothing is copied and the result is empty.
std::string rawFile(std::string_view windowsPath) {
    std::ifstream in(hostPath(windowsPath), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

AccountingHost::AccountingHost(std::u16string documentName) {
    makeProgramFolder();
    HostOptions options;
    options.clsid = render::CLSID_OEMRENDER;
    options.documentName = std::move(documentName);
    // Each spooled chunk is appended in order, and returning its full size tells the host that
    // every byte was taken.
    options.sink = [this](std::span<const std::uint8_t> bytes) {
        spooled_.insert(spooled_.end(), bytes.begin(), bytes.end());
        return bytes.size();
    };
    std::string error;
    host_ = UnidrvHost::create(kvx::test::usbRenderServer(), options, &error);
    // ADD_FAILURE records the error but lets construction finish with no host.
    if (host_ == nullptr) ADD_FAILURE() << error;
}

void AccountingHost::smallPaper() {
    // Width and length are in tenths of a millimetre, so A5 is 148 by 210 mm, and both the public
    // device mode and the private block get 300 dpi.
    devmode().dmPaperSize = 11;  // A5
    devmode().dmPaperWidth = 1480;
    devmode().dmPaperLength = 2100;
    devmode().dmPrintQuality = 300;
    devmode().dmYResolution = 300;
    settings().PrintQuality = 300;
    settings().YResolution = 300;
}

void AccountingHost::enable() {
    // The enabled_ flag makes repeated calls from startDoc harmless.
    if (enabled_) return;
    std::string error;
    ASSERT_TRUE(host_->enable(&error)) << error;
    enabled_ = true;
}

void AccountingHost::startDoc() {
    enable();
    ASSERT_TRUE(host_->startDoc());
}

void AccountingHost::page(PagePath path, bool colour) {
    // The page is sized from the host's reported device resolution, so a blank page covers the
    // whole printable area at the current paper and dpi.
    const auto width = static_cast<LONG>(host_->gdiInfo().ulHorzRes);
    const auto height = static_cast<LONG>(host_->gdiInfo().ulVertRes);
    // Colour pages are 24 bits per pixel and the others 1 bit.
    MemoryPageSource blank(width, height, colour ? BMF_24BPP : BMF_1BPP);
    PageOptions options;
    options.path = path;
    options.bandSize = 1024;
    std::string error;
    ASSERT_TRUE(host_->printPage(blank, options, &error)) << error;
}

void AccountingHost::endDoc() { ASSERT_TRUE(host_->endDoc()); }

void AccountingHost::document(int pages, PagePath path, bool colour) {
    startDoc();
    for (int i = 0; i < pages; ++i) page(path, colour);
    endDoc();
}

std::vector<pagestream::Page> AccountingHost::pages() {
    pagestream::ReaderOptions options;
    // Unknown items are skipped so that only the pages decide whether the read succeeds.
    options.skipUnknownItems = true;
    auto read = pagestream::readPageStream(spooled_, options);
    // The error is described only when one is set.
    EXPECT_TRUE(read.ok()) << (read.error ? read.error->describe() : "");
    return read.pages;
}

std::string AccountingHost::read(std::string_view section, std::string_view key, std::string_view fallback) {
    // Values are read with a 1024-character limit, and the fallback comes back when the key is
    // absent.
    return profile::readText(state::sharedStatePath(usbProfile()), section, key, fallback, 1024);
}

int AccountingHost::readInt(std::string_view section, std::string_view key, int fallback) {
    return profile::readInt(state::sharedStatePath(usbProfile()), section, key, fallback);
}

void AccountingHost::write(std::string_view section, std::string_view key, std::string_view value) {
    ASSERT_TRUE(profile::writeText(state::sharedStatePath(usbProfile()), section, key, value));
}

std::string AccountingHost::rawSharedState() const {
    return root_.readHostFile(state::sharedStatePath(usbProfile()));
}

void AccountingHost::installStandInLogger() const {
    // The logger is copied to where the plug-in starts the audit logger, overwriting any file
    // already there.
    const auto target = hostPath(render::auditLoggerPath(usbProfile()));
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(KVX_STAND_IN_LOGGER, target, std::filesystem::copy_options::overwrite_existing);
}

std::string AccountingHost::standInOutput() const { return root_.readHostFile("C:\\stand_in_logger.txt"); }

}  // namespace kvx::test
