#include "core/settings/settings_file.h"

#include "core/foundation/handler_guard.h"
#include "core/platform/whole_writes.h"
#include "core/settings/settings_backup.h"

#include <fstream>
#include <ios>
#include <system_error>

namespace tl7r {
namespace {

namespace fs = std::filesystem;

SettingsFileResult outcome(const fs::path& file, SettingsFileFailure failure) {
    SettingsFileResult result;
    result.failure = failure;
    result.file = file;
    return result;
}

bool ensureFolder(const fs::path& folder) {
    std::error_code error;
    if (fs::is_directory(folder, error)) {
        return true;
    }
    fs::create_directories(folder, error);
    return !error && fs::is_directory(folder, error);
}

// A reader of the settings file never sees a half-written image: the bytes go to a
// neighbour first, and the rename that puts them in place is all or nothing.
bool replaceFile(const fs::path& target, std::span<const std::uint8_t> bytes) {
    return ReplaceWhole(target, bytes);
}

} // namespace

fs::path SettingsFileName(const fs::path& folder, std::uint8_t address) {
    return folder / ("KRT" + std::to_string(address) + "_SETTINGS.BIN");
}

std::string MissingSettingsFileText(const fs::path& fileName) {
    return "Файл с настройками " + Utf8OfPath(fileName) +
           " отсутствует. Сейчас будут загружены настройки по умолчанию.";
}

std::string SettingsFileMessage(const SettingsFileResult& result) {
    switch (result.failure) {
    case SettingsFileFailure::WrongSize:
        return "Файл с настройками " + Utf8OfPath(result.file) + " имеет размер " +
               std::to_string(result.size) + " байт, а должен иметь " +
               std::to_string(layout::kImageSize) + " байт. Файл не использован.";
    case SettingsFileFailure::NotAFile:
        return "Файл с настройками " + Utf8OfPath(result.file) +
               " не является обычным файлом. Файл не использован.";
    case SettingsFileFailure::CannotBackUp:
        return "Не удается сохранить резервную копию файла с настройками " +
               Utf8OfPath(result.file) + " в каталоге " + Utf8OfPath(result.backup) +
               ". Файл не изменен.";
    default:
        return SettingsFileMessage(result.failure);
    }
}

std::string SettingsFileMessage(SettingsFileFailure failure) {
    switch (failure) {
    case SettingsFileFailure::CannotCreateFolder:
        return kCannotCreateSettingsFolder;
    case SettingsFileFailure::CannotCreateFile:
        return kCannotCreateSettingsFile;
    case SettingsFileFailure::CannotWriteFile:
        return kCannotWriteSettingsFile;
    case SettingsFileFailure::None:
    case SettingsFileFailure::Missing:
    case SettingsFileFailure::TooShort:
    case SettingsFileFailure::CannotRead:
    case SettingsFileFailure::WrongSize:
    case SettingsFileFailure::NotAFile:
    case SettingsFileFailure::CannotBackUp:
        break;
    }
    return {};
}

bool InformSettingsFileResult(Prompts& prompts, const SettingsFileResult& result) {
    if (result.fileWasMissing) {
        prompts.inform(kMessageCaption, MissingSettingsFileText(result.file),
                       PromptIcon::Information);
    }
    if (const std::string text = SettingsFileMessage(result); !text.empty()) {
        prompts.inform(kMessageCaption, text, PromptIcon::Error);
    }
    return result.ok();
}

SettingsFileResult ReadSettingsBlock(const fs::path& folder, std::uint8_t address,
                                     std::size_t offset, std::span<std::uint8_t> destination) {
    const fs::path fileName = SettingsFileName(folder, address);
    std::error_code error;
    const bool exists = fs::exists(fileName, error);
    if (error) {
        return outcome(fileName, SettingsFileFailure::CannotRead);
    }
    if (!exists) {
        SettingsFileResult created = CreateDefaultSettingsFile(folder, address);
        created.fileWasMissing = true;
        if (!created) {
            return created;
        }
    }
    SettingsFileResult result = ReadSettingsBlock(fileName, offset, destination);
    result.fileWasMissing = !exists;
    return result;
}

SettingsFileResult ReadSettingsBlock(const fs::path& file, std::size_t offset,
                                     std::span<std::uint8_t> destination) {
    switch (KindOfFile(file)) {
    case FileKind::Missing:
        return outcome(file, SettingsFileFailure::Missing);
    case FileKind::NotRegular:
    case FileKind::Unknown:
        return outcome(file, SettingsFileFailure::CannotRead);
    case FileKind::Regular:
        break;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        return outcome(file, SettingsFileFailure::CannotRead);
    }
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(destination.data()),
            static_cast<std::streamsize>(destination.size()));
    if (in.gcount() != static_cast<std::streamsize>(destination.size())) {
        return outcome(file, SettingsFileFailure::TooShort);
    }
    return outcome(file, SettingsFileFailure::None);
}

SettingsFileResult ReadWholeSettingsFile(const fs::path& file, SettingsImage& image) {
    switch (KindOfFile(file)) {
    case FileKind::Missing:
        return outcome(file, SettingsFileFailure::Missing);
    case FileKind::Unknown:
        return outcome(file, SettingsFileFailure::CannotRead);
    case FileKind::NotRegular:
        return outcome(file, SettingsFileFailure::NotAFile);
    case FileKind::Regular:
        break;
    }
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    if (error) {
        return outcome(file, SettingsFileFailure::CannotRead);
    }
    if (size != layout::kImageSize) {
        SettingsFileResult result = outcome(file, SettingsFileFailure::WrongSize);
        result.size = size;
        return result;
    }
    SettingsFileResult result = ReadSettingsBlock(file, 0, image);
    result.size = size;
    return result;
}

SettingsFileResult ReadWholeSettingsFile(const fs::path& folder, std::uint8_t address,
                                         SettingsImage& image) {
    const fs::path fileName = SettingsFileName(folder, address);
    std::error_code error;
    const bool exists = fs::exists(fileName, error);
    if (error) {
        return outcome(fileName, SettingsFileFailure::CannotRead);
    }
    if (!exists) {
        SettingsFileResult created = CreateDefaultSettingsFile(folder, address);
        created.fileWasMissing = true;
        if (!created) {
            return created;
        }
    }
    SettingsFileResult result = ReadWholeSettingsFile(fileName, image);
    result.fileWasMissing = !exists;
    return result;
}

SettingsFileResult WriteSettingsBlock(const fs::path& folder, std::uint8_t address,
                                      std::size_t offset, std::span<const std::uint8_t> source) {
    const fs::path fileName = SettingsFileName(folder, address);
    if (!ensureFolder(folder)) {
        return outcome(fileName, SettingsFileFailure::CannotCreateFolder);
    }
    std::error_code error;
    if (!fs::exists(fileName, error)) {
        std::ofstream created(fileName, std::ios::binary);
        if (!created.is_open()) {
            return outcome(fileName, SettingsFileFailure::CannotCreateFile);
        }
    }
    // In place, so the rest of the file keeps what it held.
    std::fstream file(fileName, std::ios::binary | std::ios::in | std::ios::out);
    if (!file.is_open()) {
        return outcome(fileName, SettingsFileFailure::CannotWriteFile);
    }
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char*>(source.data()),
               static_cast<std::streamsize>(source.size()));
    file.close();
    if (!file) {
        return outcome(fileName, SettingsFileFailure::CannotWriteFile);
    }
    return outcome(fileName, SettingsFileFailure::None);
}

SettingsFileResult CreateDefaultSettingsFile(const fs::path& folder, std::uint8_t address) {
    const fs::path fileName = SettingsFileName(folder, address);
    // A fresh install has no folder yet; the first file made in it must not fail for that.
    if (!ensureFolder(folder)) {
        return outcome(fileName, SettingsFileFailure::CannotCreateFolder);
    }
    const SettingsImage image = DefaultSettingsImage();
    if (!replaceFile(fileName, image)) {
        return outcome(fileName, SettingsFileFailure::CannotCreateFile);
    }
    return outcome(fileName, SettingsFileFailure::None);
}

SettingsFileResult WriteWholeSettingsFile(const fs::path& folder, std::uint8_t address,
                                          const SettingsImage& image) {
    if (!ensureFolder(folder)) {
        return outcome(SettingsFileName(folder, address), SettingsFileFailure::CannotCreateFolder);
    }
    return WriteWholeSettingsFile(SettingsFileName(folder, address), image);
}

SettingsFileResult WriteWholeSettingsFile(const fs::path& file, const SettingsImage& image) {
    if (file.has_parent_path() && !ensureFolder(file.parent_path())) {
        return outcome(file, SettingsFileFailure::CannotCreateFolder);
    }
    if (!replaceFile(file, image)) {
        return outcome(file, SettingsFileFailure::CannotCreateFile);
    }
    return outcome(file, SettingsFileFailure::None);
}

SettingsFileResult WriteWholeSettingsFile(const fs::path& file, const SettingsImage& image,
                                          const LocalDateTime& now) {
    const SettingsBackup kept = BackUpSettingsFile(file, now, BackupKeeping::EveryTime);
    if (!kept.ok()) {
        SettingsFileResult refused = outcome(file, SettingsFileFailure::CannotBackUp);
        refused.backup = kept.path;
        return refused;
    }
    SettingsFileResult result = WriteWholeSettingsFile(file, image);
    result.backup = kept.path;
    return result;
}

SettingsFileResult WriteWholeSettingsFile(const fs::path& folder, std::uint8_t address,
                                          const SettingsImage& image, const LocalDateTime& now) {
    if (!ensureFolder(folder)) {
        return outcome(SettingsFileName(folder, address), SettingsFileFailure::CannotCreateFolder);
    }
    return WriteWholeSettingsFile(SettingsFileName(folder, address), image, now);
}

} // namespace tl7r
