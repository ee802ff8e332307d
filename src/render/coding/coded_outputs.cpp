// Where coded planes go: a buffer of their own, or a newly created coded file.
#include "platform/base/trace.h"
#include "platform/fs/paths.h"
#include "platform/fs/private_file.h"
#include "render/coding/plane_coder.h"
#include "render/coding/plane_coding.h"

namespace kvx::render {
namespace {

// Collects coded bytes in memory. append is noexcept and is called from the coder's C code, so an
// allocation failure is caught and recorded rather than thrown.
class VectorSink final : public CodedByteSink {
public:
    void append(const std::uint8_t* start, std::size_t len) noexcept override {
        try {
            bytes.insert(bytes.end(), start, start + len);
        } catch (...) {
            // Later appends are still tried, so the buffer may lack bytes in the middle;
            // `failed()` reports this to the coder.
            failed_ = true;
        }
    }
    bool failed() const override { return failed_; }
    std::vector<std::uint8_t> bytes;

private:
    bool failed_ = false;
};

// Writes coded bytes straight into a newly created file; a write error shows up through
// `file.ok()`.
class FileSink final : public CodedByteSink {
public:
    explicit FileSink(const std::filesystem::path& file) : file(file, platform::PrivateFile::Mode::Create) {}
    void append(const std::uint8_t* start, std::size_t len) noexcept override {
        file.write(std::span<const std::uint8_t>(start, len));
    }
    bool failed() const override { return !file.ok(); }
    platform::PrivateFile file;
};

// The plane must not be empty, and `rows` must hold at least rasterStride(width) * height bytes;
// extra bytes at the end are allowed.
bool holdsPlane(std::span<std::uint8_t> rows, std::uint32_t width, std::uint32_t height) {
    return width != 0 && height != 0 && rows.size() >= std::size_t{rasterStride(width)} * height;
}

TonerPlane planeOf(std::span<std::uint8_t> rows, std::uint32_t width, std::uint32_t height) {
    return TonerPlane::packed(rows.data(), static_cast<int>(width), static_cast<int>(height));
}

}  // namespace

// Returns nullopt both for a bad size and for any coding failure; the caller cannot tell them
// apart.
std::optional<std::vector<std::uint8_t>> codeJbig(std::span<std::uint8_t> rows, std::uint32_t width,
                                                  std::uint32_t height) {
    if (!holdsPlane(rows, width, height)) return std::nullopt;
    VectorSink out;
    if (codePlane(planeOf(rows, width, height), out) != CodeStatus::Ok) return std::nullopt;
    return std::move(out.bytes);
}

CodeStatus codeJbigFile(std::string_view windowsPath, std::span<std::uint8_t> rows, std::uint32_t width,
                        std::uint32_t height) {
    // The size is checked before the file is created, so a bad plane leaves no file behind.
    if (!holdsPlane(rows, width, height)) return CodeStatus::BadSize;
    // A coded page is the printed page: the file is its owner's only.
    FileSink out(platform::hostPath(windowsPath));
    // When the file cannot be created, the trouble text is kept for the page step that fails and
    // is also traced.
    if (!out.file.ok()) {
        platform::tracef(platform::kTraceLevelError, "not found (%.*s)", static_cast<int>(windowsPath.size()),
                         windowsPath.data());
        notePageFileTrouble(fileTrouble(windowsPath, out.file.error()));
        platform::tracef(platform::kTraceLevelError, "\r\nERROR OEMUNI:  %s\r\n",
                         fileTrouble(windowsPath, out.file.error()).c_str());
        return CodeStatus::FileNotCreated;
    }
    CodeStatus status = codePlane(planeOf(rows, width, height), out);
    // The file is closed only after coding succeeded; a failed close turns Ok into WriteFailed.
    if (status == CodeStatus::Ok && !out.file.close()) status = CodeStatus::WriteFailed;
    // Any file error recorded during writing or closing is noted and traced, even if coding itself
    // reported Ok.
    if (out.file.error() != 0) {
        notePageFileTrouble(fileTrouble(windowsPath, out.file.error()));
        platform::tracef(platform::kTraceLevelError, "ERROR OEMUNI:  %s\r\n",
                         fileTrouble(windowsPath, out.file.error()).c_str());
    }
    return status;
}

}  // namespace kvx::render
