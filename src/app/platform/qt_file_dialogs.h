#pragma once

#include "core/platform/file_dialogs.h"

namespace tl7r::app {

class QtFileDialogs final : public FileDialogs {
public:
    std::optional<std::string> chooseFileToOpen(const FileDialogRequest& request) override;
    std::optional<std::string> chooseFileToSave(const FileDialogRequest& request) override;
};

} // namespace tl7r::app
