#include "app/platform/qt_file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace tl7r::app {
namespace {

QString startPath(const FileDialogRequest& request) {
    const QString folder = QString::fromStdString(request.initialFolder);
    if (request.proposedName.empty()) {
        return folder;
    }
    return QDir(folder).filePath(QString::fromStdString(request.proposedName));
}

std::optional<std::string> chosen(const QString& path) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path.toStdString();
}

} // namespace

std::optional<std::string> QtFileDialogs::chooseFileToOpen(const FileDialogRequest& request) {
    return chosen(QFileDialog::getOpenFileName(
        QApplication::activeWindow(), QString::fromStdString(request.title), startPath(request),
        QString::fromStdString(request.filter)));
}

std::optional<std::string> QtFileDialogs::chooseFileToSave(const FileDialogRequest& request) {
    return chosen(QFileDialog::getSaveFileName(
        QApplication::activeWindow(), QString::fromStdString(request.title), startPath(request),
        QString::fromStdString(request.filter)));
}

} // namespace tl7r::app
