/*
 * Turns the core's file requests into Qt's open and save dialogs, and the user's pick back into a
 * string. Both methods block until the dialog closes and differ only in which dialog they call:
 * start path, filter and result go through the same helpers.
 */
#include "app/platform/qt_file_dialogs.h"

#include "app/platform/qt_prompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace tl7r::app {
namespace {

// With "/data" and "a.txt" the dialog starts at "/data/a.txt", the name filled in. An absolute
// proposed name overrides the folder, as filePath returns it unchanged.
QString startPath(const FileDialogRequest& request) {
    const QString folder = QString::fromStdString(request.initialFolder);
    if (request.proposedName.empty()) {
        return folder;
    }
    return QDir(folder).filePath(QString::fromStdString(request.proposedName));
}

std::optional<std::string> chosen(const QString& path) {
    // Qt returns an empty path when the user cancels.
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path.toStdString();
}

} // namespace

QString QtFileFilter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    if (parts.size() < 2) {
        return QString::fromStdString(filter);
    }
    QStringList filters;
    // A trailing description without patterns is dropped: "A|*.a|B" gives "A (*.a)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // Several patterns are joined by ';' in the core's form, by blanks in Qt's.
        const QString patterns = parts[i + 1].trimmed().replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << parts[i].trimmed() + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

std::optional<std::string> QtFileDialogs::chooseFileToOpen(const FileDialogRequest& request) {
    return chosen(QFileDialog::getOpenFileName(promptOwner(), QString::fromStdString(request.title),
                                               startPath(request), QtFileFilter(request.filter)));
}

std::optional<std::string> QtFileDialogs::chooseFileToSave(const FileDialogRequest& request) {
    return chosen(QFileDialog::getSaveFileName(promptOwner(), QString::fromStdString(request.title),
                                               startPath(request), QtFileFilter(request.filter)));
}

} // namespace tl7r::app
