/*
 * Maps CopyFile, DeleteFile, CreateDirectory, RemoveDirectory and existence checks onto
 * std::filesystem calls on the host path of each Windows path. Each failure goes through fail,
 * which sets the thread's last error and returns false. Copy and delete consult getFileAttributes
 * to refuse read-only targets, and delete drops the file's stored attributes afterwards.
 */
#include "platform/fs/file_ops.h"

#include <filesystem>

#include "platform/base/last_error.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/paths.h"

namespace kvx::platform {

namespace fs = std::filesystem;

namespace {

bool fail(std::uint32_t code) {
    setLastError(code);
    return false;
}

}  // namespace

bool copyFile(std::string_view from, std::string_view to, bool failIfExists) {
    std::error_code ec;
    const fs::path source = hostPath(from);
    const fs::path target = hostPath(to);
    if (!fs::is_regular_file(source, ec)) return fail(ERROR_FILE_NOT_FOUND);
    // A missing parent folder is reported as ERROR_PATH_NOT_FOUND before the copy is tried, rather
    // than as the copy's generic failure.
    if (!fs::is_directory(target.parent_path(), ec)) return fail(ERROR_PATH_NOT_FOUND);
    if (fs::exists(target, ec)) {
        if (failIfExists) return fail(ERROR_FILE_EXISTS_CODE);
        const auto attributes = getFileAttributes(to);
        // Overwriting a read-only target is refused; its attributes are read only when it exists.
        if (attributes && (*attributes & FILE_ATTRIBUTE_READONLY)) return fail(ERROR_ACCESS_DENIED);
        // Copying a file onto itself succeeds without touching it.
        if (fs::equivalent(source, target, ec)) return true;
    }
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return fail(ERROR_ACCESS_DENIED);
    return true;
}

bool deleteFile(std::string_view path) {
    std::error_code ec;
    const fs::path file = hostPath(path);
    if (!fs::is_regular_file(file, ec)) return fail(ERROR_FILE_NOT_FOUND);
    const auto attributes = getFileAttributes(path);
    // The read-only check comes first because the host would let the owner remove a file without
    // write permission.
    if (attributes && (*attributes & FILE_ATTRIBUTE_READONLY)) return fail(ERROR_ACCESS_DENIED);
    if (!fs::remove(file, ec)) return fail(ERROR_ACCESS_DENIED);
    // This runs only after a successful removal, so a failed delete keeps the file's hidden and
    // system bits.
    forgetFileAttributes(path);
    return true;
}

bool createDirectory(std::string_view path) {
    std::error_code ec;
    const fs::path folder = hostPath(path);
    // An existing file or folder of that name is reported before the parent is checked.
    if (fs::exists(folder, ec)) return fail(ERROR_ALREADY_EXISTS);
    if (!fs::is_directory(folder.parent_path(), ec)) return fail(ERROR_PATH_NOT_FOUND);
    if (!fs::create_directory(folder, ec)) return fail(ERROR_ACCESS_DENIED);
    return true;
}

bool removeDirectory(std::string_view path) {
    std::error_code ec;
    const fs::path folder = hostPath(path);
    if (!fs::is_directory(folder, ec)) return fail(ERROR_PATH_NOT_FOUND);
    // A folder with any entry is refused.
    if (!fs::is_empty(folder, ec)) return fail(ERROR_DIR_NOT_EMPTY_CODE);
    if (!fs::remove(folder, ec)) return fail(ERROR_ACCESS_DENIED);
    return true;
}

bool fileExists(std::string_view path) {
    std::error_code ec;
    return fs::is_regular_file(hostPath(path), ec);
}

bool directoryExists(std::string_view path) {
    std::error_code ec;
    return fs::is_directory(hostPath(path), ec);
}

}  // namespace kvx::platform
