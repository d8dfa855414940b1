#include "app/platform/qt_file_dialogs.h"

#include "app/platform/qt_prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>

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

// A name typed without its extension gets the one of the first filter ("*.BIN"): the file the
// user finds again, and offers to open, is the one a filter shows. The dialog adds it before
// it asks whether to replace a file of that name.
QString defaultSuffix(const std::string& filter) {
    const QString first = QtFileFilter(filter).section(QStringLiteral(";;"), 0, 0);
    const qsizetype open = first.indexOf(QLatin1Char('('));
    const QString pattern =
        (open >= 0 ? first.mid(open + 1).section(QLatin1Char(')'), 0, 0) : first)
            .section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    if (!pattern.startsWith(QStringLiteral("*.")) || pattern.size() < 3) {
        return {};
    }
    const QString suffix = pattern.mid(2);
    for (const QChar character : suffix) {
        if (!character.isLetterOrNumber()) {
            return {}; // "*.*" or a pattern, not one extension
        }
    }
    return suffix;
}

std::optional<std::string> chosen(const QString& path) {
    // Qt returns an empty path when the user cancels.
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path.toStdString();
}

// The files used lately, in a row of their own under the file name: choosing one opens its
// folder with it selected, and the dialog's own button takes it, with the overwrite question
// of a save. Qt's own dialog, for the system's cannot take a row; its "Look in" history holds
// the same folders.
std::optional<std::string> withRecentFiles(const FileDialogRequest& request,
                                           QFileDialog::AcceptMode mode) {
    QFileDialog dialog(promptOwner(), QString::fromStdString(request.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setNameFilter(QtFileFilter(request.filter));
    if (mode == QFileDialog::AcceptSave) {
        dialog.setDefaultSuffix(defaultSuffix(request.filter));
    }
    dialog.setDirectory(QString::fromStdString(request.initialFolder));
    if (!request.proposedName.empty()) {
        dialog.selectFile(QString::fromStdString(request.proposedName));
    }
    auto* recent = new QComboBox(&dialog);
    recent->setObjectName(QStringLiteral("cbRecentFiles"));
    recent->addItem(QStringLiteral("—"));
    QStringList folders;
    for (const std::string& file : request.recentFiles) {
        const QString path = QString::fromStdString(file);
        recent->addItem(QDir::toNativeSeparators(path), path);
        folders << QFileInfo(path).absolutePath();
    }
    folders.removeDuplicates();
    dialog.setHistory(folders);
    QObject::connect(recent, &QComboBox::activated, &dialog, [&dialog, recent](int index) {
        const QString path = recent->itemData(index).toString();
        if (!path.isEmpty()) {
            dialog.setDirectory(QFileInfo(path).absolutePath());
            dialog.selectFile(path);
        }
    });
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        const int row = grid->rowCount();
        auto* label = new QLabel(QStringLiteral("Недавние файлы:"), &dialog);
        label->setBuddy(recent);
        grid->addWidget(label, row, 0);
        grid->addWidget(recent, row, 1, 1, grid->columnCount() - 1);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return chosen(dialog.selectedFiles().constFirst());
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
    if (!request.recentFiles.empty()) {
        return withRecentFiles(request, QFileDialog::AcceptOpen);
    }
    return chosen(QFileDialog::getOpenFileName(promptOwner(), QString::fromStdString(request.title),
                                               startPath(request), QtFileFilter(request.filter)));
}

std::optional<std::string> QtFileDialogs::chooseFileToSave(const FileDialogRequest& request) {
    if (!request.recentFiles.empty()) {
        return withRecentFiles(request, QFileDialog::AcceptSave);
    }
    QFileDialog dialog(promptOwner(), QString::fromStdString(request.title), startPath(request),
                       QtFileFilter(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix(request.filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return chosen(dialog.selectedFiles().constFirst());
}

} // namespace tl7r::app
