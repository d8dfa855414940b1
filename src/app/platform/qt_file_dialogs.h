#pragma once

#include "core/platform/file_dialogs.h"

#include <QString>

namespace tl7r::app {

// A filter as the core words it, "Description |*.txt" pairs joined by '|', as Qt takes it:
// "Description (*.txt)" lines. A filter already in Qt's form passes unchanged.
QString QtFileFilter(const std::string& filter);

class QtFileDialogs final : public FileDialogs {
public:
    std::optional<std::string> chooseFileToOpen(const FileDialogRequest& request) override;
    std::optional<std::string> chooseFileToSave(const FileDialogRequest& request) override;
};

} // namespace tl7r::app
