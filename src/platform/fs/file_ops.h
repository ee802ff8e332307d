// CopyFile, DeleteFile, CreateDirectory and a file's existence, on Windows paths of the
// machine root. Failures set the thread's last error to the platform's code.
#pragma once

#include <string_view>

namespace kvx::platform {

// CopyFile: copies the bytes and the host permissions (so a program stays runnable).
// `failIfExists` refuses an existing target with ERROR_FILE_EXISTS.
bool copyFile(std::string_view from, std::string_view to, bool failIfExists);
// DeleteFile: ERROR_FILE_NOT_FOUND when absent, ERROR_ACCESS_DENIED for a read-only file
// (as the platform refuses it).
bool deleteFile(std::string_view path);
// CreateDirectory of one folder: ERROR_ALREADY_EXISTS when it is there, ERROR_PATH_NOT_FOUND
// when its parent is missing.
bool createDirectory(std::string_view path);
// RemoveDirectory: only an empty folder (ERROR_DIR_NOT_EMPTY otherwise).
bool removeDirectory(std::string_view path);
bool fileExists(std::string_view path);       // a regular file
bool directoryExists(std::string_view path);

inline constexpr unsigned ERROR_FILE_EXISTS_CODE = 80;
inline constexpr unsigned ERROR_DIR_NOT_EMPTY_CODE = 145;

}  // namespace kvx::platform
