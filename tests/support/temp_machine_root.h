// A fresh, private machine root in a temporary folder for one test; removed afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kvx::test {

class TempMachineRoot {
public:
    TempMachineRoot();
    ~TempMachineRoot();
    TempMachineRoot(const TempMachineRoot&) = delete;
    TempMachineRoot& operator=(const TempMachineRoot&) = delete;

    const std::filesystem::path& dir() const { return dir_; }

    // Host path of a Windows path in this root.
    std::filesystem::path host(std::string_view windowsPath) const;
    // Whole file contents (binary), or "" when absent.
    std::string readHostFile(std::string_view windowsPath) const;
    void writeHostFile(std::string_view windowsPath, std::string_view bytes) const;

private:
    std::filesystem::path dir_;
    std::string previousRoot_;
    bool hadPreviousRoot_ = false;
};

}  // namespace kvx::test
