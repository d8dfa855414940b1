#pragma once

#include "core/foundation/app_settings.h"
#include "core/foundation/handler_guard.h"
#include "core/link/unit_address.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/prompts.h"
#include "core/settings/recent_settings_files.h"
#include "core/settings/whole_image_transfer.h"
#include "core/shell/image_diff_form.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tl7r {

// "Сравнить с файлом…", "Сохранить настройки как…" and "Записать из файла…": the whole
// image against, into or from a settings file the user names, not only the unit's own. Each
// dialog starts in the settings folder and offers the files used lately by any of the three.
class SettingsFileMenu {
public:
    static constexpr const char* kFilter = "Файлы настроек|*.BIN;*.bin|Все файлы|*";

    struct Parts {
        FileDialogs& dialogs;
        Prompts& prompts;
        AppSettings& settings;
        WholeImageTransfer& transfer;
        TImageDiffForm& diff;
        const UnitAddress& unitAddress;
        const std::string& settingsFolder;
    };

    explicit SettingsFileMenu(Parts parts) : parts_(parts), recent_(parts.settings) {}

    void mmCompareWithFileClick();
    void mmSaveSettingsAsClick();
    void mmWriteFromFileClick();

private:
    bool busy();
    FileDialogRequest request(const char* title, std::string proposedName = {});
    // A file the user chooses that holds one whole image, read into image and remembered;
    // nothing when the user cancels or the file is refused (with a box saying why).
    std::optional<std::string> chooseWholeFile(const char* title, SettingsImage& image);

    Parts parts_;
    RecentSettingsFiles recent_;
};

} // namespace tl7r
