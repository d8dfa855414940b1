#include "core/shell/settings_file_menu.h"

#include "core/platform/file_paths.h"
#include "core/settings/settings_file.h"

namespace tl7r {
namespace {

constexpr const char* kCompareTitle = "Сравнить с файлом";
constexpr const char* kSaveTitle = "Сохранить настройки как";
constexpr const char* kWriteTitle = "Записать из файла";

} // namespace

// Told before a file is asked for, not after the user has gone looking for one.
bool SettingsFileMenu::busy() {
    return parts_.transfer.refuseWhileRunning() || parts_.diff.busyTold();
}

FileDialogRequest SettingsFileMenu::request(const char* title, std::string proposedName) {
    FileDialogRequest request;
    request.title = title;
    request.filter = kFilter;
    request.initialFolder = parts_.settingsFolder;
    request.proposedName = std::move(proposedName);
    request.recentFiles = recent_.offered();
    return request;
}

// A bad address has been told before this, and a running transfer is told before any dialog.
std::optional<std::string> SettingsFileMenu::chooseWholeFile(const char* title,
                                                             SettingsImage& image) {
    if (busy()) {
        return std::nullopt;
    }
    const std::optional<std::string> file = parts_.dialogs.chooseFileToOpen(request(title));
    if (!file || file->empty()) {
        return std::nullopt;
    }
    const SettingsFileResult read = ReadWholeSettingsFile(PathFromUtf8(*file), image);
    if (!read) {
        parts_.prompts.inform(kMessageCaption, ChosenSettingsFileMessage(read), PromptIcon::Error);
        return std::nullopt;
    }
    recent_.remember(*file);
    return file;
}

void SettingsFileMenu::mmCompareWithFileClick() {
    const std::uint8_t address = parts_.unitAddress.byte();
    SettingsImage image{};
    if (const std::optional<std::string> file = chooseWholeFile(kCompareTitle, image)) {
        parts_.diff.CompareWithFile(address, *file);
    }
}

void SettingsFileMenu::mmSaveSettingsAsClick() {
    const std::uint8_t address = parts_.unitAddress.byte();
    if (busy()) {
        return;
    }
    // The dialog has asked before a file there is replaced; the backup keeps it anyway.
    const std::optional<std::string> file = parts_.dialogs.chooseFileToSave(
        request(kSaveTitle, Utf8OfPath(SettingsFileName({}, address))));
    if (!file || file->empty()) {
        return;
    }
    const std::filesystem::path path = PathFromUtf8(*file);
    // A folder or a device at the name would fail only after the 220 pages.
    if (KindOfFile(path) == FileKind::NotRegular) {
        SettingsFileResult refused;
        refused.failure = SettingsFileFailure::NotAFile;
        refused.file = path;
        parts_.prompts.inform(kMessageCaption, ChosenSettingsFileMessage(refused),
                              PromptIcon::Error);
        return;
    }
    if (parts_.transfer.ReadUnitImageInto(path)) {
        recent_.remember(*file);
    }
}

void SettingsFileMenu::mmWriteFromFileClick() {
    parts_.unitAddress.byte();
    SettingsImage image{};
    if (chooseWholeFile(kWriteTitle, image)) {
        parts_.transfer.WriteWholeImage(image);
    }
}

} // namespace tl7r
