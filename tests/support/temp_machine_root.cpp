/*
 * Gives one test a private temporary machine root and restores the environment when it ends. The
 * constructor makes the folder, saves any earlier value of the machine-root variable (read before
 * the new root is selected), selects the new root and lays it out. The destructor deletes the
 * folder and puts the variable back, or unsets it. The file helpers map Windows paths through
 * whichever root is selected at the time.
 */
#include "support/temp_machine_root.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/fs/machine_root.h"
#include "platform/fs/paths.h"

namespace kvx::test {

TempMachineRoot::TempMachineRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvx520-test-XXXXXX").string();
    // mkdtemp turns the trailing XXXXXX into a unique name in place and creates the folder.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    if (const char* previous = std::getenv(platform::kMachineRootVariable)) {
        hadPreviousRoot_ = true;
        previousRoot_ = previous;
    }
    platform::selectMachineRoot(dir_);
    if (!platform::layOutMachineRoot()) throw std::runtime_error("cannot lay out machine root");
}

TempMachineRoot::~TempMachineRoot() {
    std::error_code ignored;
    // The error_code overload keeps a failed delete from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ignored);
    if (hadPreviousRoot_) {
        setenv(platform::kMachineRootVariable, previousRoot_.c_str(), 1);
    } else {
        unsetenv(platform::kMachineRootVariable);
    }
}

std::filesystem::path TempMachineRoot::host(std::string_view windowsPath) const {
    return platform::hostPath(windowsPath);
}

std::string TempMachineRoot::readHostFile(std::string_view windowsPath) const {
    // A missing file copies no bytes, so the result is empty.
    std::ifstream in(host(windowsPath), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void TempMachineRoot::writeHostFile(std::string_view windowsPath, std::string_view bytes) const {
    auto path = host(windowsPath);
    std::filesystem::create_directories(path.parent_path());
    // Parent folders are created first; trunc replaces any earlier contents.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kvx::test
