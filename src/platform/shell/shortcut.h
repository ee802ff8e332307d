// Shell links (IShellLink saved through IPersistFile): a ".lnk" stand-in that names the
// target, its arguments, working folder and description, and a freedesktop ".desktop" file
// beside it (same name, ".desktop" for ".lnk") so that a Linux desktop shows the shortcut.
//
// The ".lnk" file is text, readable by people and tests:
//   [ShellLink]
//   Target=C:\Program Files (x86)\VARQ\KVX520DL\KVX520DL_PSM.EXE
//   Arguments=
//   WorkingDirectory=
//   Description=Duorexa状态监视
// The ".desktop" file starts a program target (Type=Application, Exec: `env` giving the
// program this machine root in KVX520_ROOT, the host path of the target, then the arguments,
// each quoted by the rules of freedesktop desktop files) or opens a document target
// (Type=Link, URL=file://...).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/com.h"

namespace kvx::platform::shell {

struct ShellLink {
    std::string target;  // Windows path
    std::string arguments;
    std::string workingDirectory;
    std::string description;
    friend bool operator==(const ShellLink&, const ShellLink&) = default;
};

// Saves `link` to `linkFile` (a Windows path ending in ".lnk") and the ".desktop" beside it,
// replacing both. S_OK, or E_INVALIDARG (an empty target or a link file not ending in ".lnk"),
// or a failure HRESULT from the last error when the folder is missing or a file cannot be
// written. The folder is not created.
HRESULT saveShellLink(std::string_view linkFile, const ShellLink& link);

// Reads a link saved by saveShellLink; nullopt when missing or not a link.
std::optional<ShellLink> loadShellLink(std::string_view linkFile);

// Deletes the link and the ".desktop" beside it; false when the ".lnk" did not exist.
bool deleteShellLink(std::string_view linkFile);

// The ".desktop" file's Windows path for a link file.
std::string desktopEntryPathFor(std::string_view linkFile);

}  // namespace kvx::platform::shell
