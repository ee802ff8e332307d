// Reading a coded plane back from its file. A read can fail while another program (a
// virus scanner, an indexer) has the file open; it is tried again after a pause, a few
// times, and then the page gives up.
#include <fstream>
#include <new>
#include <thread>

#include "platform/fs/paths.h"
#include "render/coding/plane_coding.h"

namespace kvx::render {
namespace {

std::optional<std::vector<std::uint8_t>> readOnce(const std::string& hostFile) {
    std::ifstream file(hostFile, std::ios::binary | std::ios::ate);
    if (!file) return std::nullopt;
    std::streamoff size = file.tellg();
    if (size <= 0) return std::nullopt;  // a coded plane is never empty
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    file.seekg(0);
    file.read(reinterpret_cast<char*>(bytes.data()), size);
    if (file.gcount() != size) return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> readCodedFile(std::string_view windowsPath, const ReadBackPolicy& policy) {
    std::string hostFile = platform::hostPath(windowsPath).string();
    for (int attempt = 0; attempt < std::max(policy.attempts, 1); ++attempt) {
        if (attempt > 0) {
            if (policy.sleep) {
                policy.sleep(policy.wait);
            } else {
                std::this_thread::sleep_for(policy.wait);
            }
        }
        if (auto bytes = readOnce(hostFile)) return bytes;
    }
    return std::nullopt;
}

}  // namespace kvx::render
