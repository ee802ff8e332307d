/*
 * Checks a folder picked in the browse dialog for use as the print-log folder; a cancelled, empty
 * or refused pick gives an empty choice that OK may not take.
 */
#include "installer/log_folder.h"

#include "installer/usb_ids.h"

namespace kvx::installer {

namespace ui = platform::ui;

LogFolderChoice checkBrowsedFolder(const std::optional<std::string>& browsed, WindowsKind kind,
                                   const std::string& systemDirectory, const ui::MessageBoxFn& messageBox) {
    if (!browsed || browsed->empty()) return {};
    std::string path = *browsed;
    if (kind >= 7 && kind <= 12) {
        path = lowerCase(path);
        // Both strings are lower-cased, then tested as a substring: with system directory
        // C:\Windows\System32, a pick of C:\Windows\System32\Logs is refused.
        if (path.find(lowerCase(systemDirectory)) != std::string::npos) {
            if (messageBox) {
                messageBox({"不能设置当前目录为打印日志目录",
                            "由于操作系统对系统文件夹(即system32文件夹)作了保护,外部程序无法读写其下的文件,"
                            "所以请您更换保存目录,尽量避免审计目录与系统在相同盘符下",
                            ui::MessageBoxIcon::Warning, ui::MessageBoxButtons::Ok});
            }
            return {};
        }
    }
    return {path, true};
}

}  // namespace kvx::installer
