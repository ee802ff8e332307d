/*
 * Builds a Qt directory chooser that opens on the machine root's drive C and lists the root's
 * drive folders in its side bar. It then either runs the chooser for a person and turns the chosen
 * host folder into a Windows path, or paints it once into a PNG file. Both paths build the chooser
 * through makeChooser, so the rendered picture matches what browse shows.
 */
#include "platform/ui/qt/qt_folder_browser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QList>
#include <QPixmap>
#include <QUrl>

#include <filesystem>
#include <memory>

#include "platform/fs/machine_root.h"

namespace kvx::platform::ui::qt {

namespace {

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The chooser as the browser opens it.
std::unique_ptr<QFileDialog> makeChooser(const shell::BrowseRequest& request) {
    auto chooser = std::make_unique<QFileDialog>(nullptr, fromUtf8(request.title));
    // The Qt-drawn dialog is used rather than the desktop's own, and the side bar and options set
    // below are set on it.
    chooser->setOption(QFileDialog::DontUseNativeDialog, true);
    chooser->setOption(QFileDialog::ShowDirsOnly, true);
    // The old style had no button for a new folder.
    chooser->setOption(QFileDialog::ReadOnly, (request.flags & shell::BIF_NEWDIALOGSTYLE) == 0);
    chooser->setFileMode(QFileDialog::Directory);
    const std::filesystem::path root = machineRoot();
    std::error_code error;
    // Drive C is created if absent so the chooser has a folder to open on; a failure goes into
    // `error` instead of throwing.
    std::filesystem::create_directories(root / "drive_c", error);
    QList<QUrl> drives;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        const std::string name = entry.path().filename().string();
        // Only directories named "drive_" plus one character (seven characters in all, as drive_c)
        // become side-bar entries.
        if (entry.is_directory(error) && name.size() == 7 && name.starts_with("drive_")) {
            drives.push_back(QUrl::fromLocalFile(QString::fromStdString(entry.path().string())));
        }
    }
    // Directory iteration order is unspecified, so the drives are sorted by path, putting drive_c
    // before drive_d.
    std::sort(drives.begin(), drives.end(), [](const QUrl& a, const QUrl& b) { return a.path() < b.path(); });
    chooser->setSidebarUrls(drives);
    chooser->setDirectory(QString::fromStdString((root / "drive_c").string()));
    chooser->resize(640, 420);
    return chooser;
}

}  // namespace

std::optional<std::string> QtFolderBrowser::browse(const shell::BrowseRequest& request) {
    auto chooser = makeChooser(request);
    if (chooser->exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = chooser->selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    // cleanPath removes trailing separators and "." or ".." parts before the host path is mapped;
    // whatever windowsPathOfHost returns, empty included, is the result.
    const QByteArray local = QDir::cleanPath(chosen.front()).toUtf8();
    return shell::windowsPathOfHost(std::filesystem::path(std::string(local.constData(), local.size())));
}

bool QtFolderBrowser::renderPng(const shell::BrowseRequest& request, const std::string& path) {
    auto chooser = makeChooser(request);
    chooser->show();
    // One pass of the event loop lets the shown chooser lay out and paint before grab() reads its
    // pixels.
    QApplication::processEvents();
    const bool written = chooser->grab().save(QString::fromStdString(path), "PNG");
    chooser->hide();
    return written;
}

}  // namespace kvx::platform::ui::qt
