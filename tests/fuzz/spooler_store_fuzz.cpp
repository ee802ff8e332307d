// Feeds arbitrary bytes to the spooler's store reader as the store file of a machine root.
// Checks: no crash, and every record read can be looked up by its own name.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fs/machine_root.h"
#include "platform/spooler/store.h"

using namespace kvx::platform;
namespace store = kvx::platform::spooler::store;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// One machine root for the whole run, in the temporary folder, removed at exit.
const std::filesystem::path& fuzzRoot() {
    static const std::filesystem::path root = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvx-store-fuzz-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr);
        selectMachineRoot(pattern);
        std::filesystem::create_directories(store::folder());
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(machineRoot(), ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)fuzzRoot();
    {
        std::ofstream out(store::folder() / "store.txt", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    store::transact(false, [](store::Store& read) {
        for (const auto& printer : read.printers) {
            check(read.printer(printer.info.printerName) != nullptr);
            for (const auto& [folded, value] : printer.data) {
                check(printer.dataNames.count(folded) == 1);
                check(store::foldName(printer.dataNames.at(folded)) == folded);
            }
        }
        for (const auto& driver : read.drivers) check(read.driverAnyEnvironment(driver.name) != nullptr);
        for (const auto& monitor : read.monitors) check(read.monitor(monitor.name) != nullptr);
        for (const auto& port : read.ports) check(read.port(port.name) != nullptr);
        check(read.nextJobId >= 1);
        return true;
    });
    return 0;
}
