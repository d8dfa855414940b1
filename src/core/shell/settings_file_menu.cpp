#include "core/shell/settings_file_menu.h"

#include "core/platform/file_paths.h"
#include "core/settings/settings_file.h"

namespace tl7r {
namespace {

constexpr const char* kCompareTitle = "Сравнить с файлом";
constexpr const char* kSaveTitle = "Сохранить настройки как";
constexpr const char* kWriteTitle = "Записать из файла";
constexpr const char* kBusy = "Обмен всеми настройками с КРТ уже идет. Дождитесь его окончания.";

} // namespace

// Told before a file is asked for, not after the user has gone looking for one.
bool SettingsFileMenu::busy() {
    if (parts_.transfer.running() == WholeImageTransfer::Direction::None) {
        return false;
    }
    parts_.prompts.message(kMessageCaption, kBusy, PromptIcon::Information);
    return true;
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

std::optional<std::string> SettingsFileMenu::chooseToOpen(const char* title) {
    std::optional<std::string> file = parts_.dialogs.chooseFileToOpen(request(title));
    if (file && file->empty()) {
        file.reset();
    }
    return file;
}

bool SettingsFileMenu::readWhole(const std::string& file, SettingsImage& image) {
    const SettingsFileResult read = ReadWholeSettingsFile(PathFromUtf8(file), image);
    if (!read) {
        parts_.prompts.inform(kMessageCaption, ChosenSettingsFileMessage(read), PromptIcon::Error);
        return false;
    }
    recent_.remember(file);
    return true;
}

void SettingsFileMenu::mmCompareWithFileClick() {
    // A bad address is told before any dialog.
    const std::uint8_t address = parts_.unitAddress.byte();
    if (busy()) {
        return;
    }
    const std::optional<std::string> file = chooseToOpen(kCompareTitle);
    SettingsImage image{};
    if (!file || !readWhole(*file, image)) {
        return;
    }
    parts_.diff.CompareWithFile(address, *file);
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
    if (busy()) {
        return;
    }
    const std::optional<std::string> file = chooseToOpen(kWriteTitle);
    SettingsImage image{};
    if (!file || !readWhole(*file, image)) {
        return;
    }
    parts_.transfer.WriteWholeImage(image);
}

} // namespace tl7r
