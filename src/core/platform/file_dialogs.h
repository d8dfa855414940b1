#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tl7r {

struct FileDialogRequest {
    std::string title;
    std::string filter; // e.g. "Текстовые файлы (*.txt)"
    std::string initialFolder;
    std::string proposedName;
    // Files used lately, most recent first, for the dialog to offer beside its folders. An
    // initializer of its own, so a request written out without it stays complete.
    std::vector<std::string> recentFiles = {};
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The chosen file's name as UTF-8 text (a path only through PathFromUtf8, file_paths.h);
    // empty when the user cancels.
    virtual std::optional<std::string> chooseFileToOpen(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> chooseFileToSave(const FileDialogRequest& request) = 0;
};

} // namespace tl7r
