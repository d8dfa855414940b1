#include "core/settings/settings_file.h"

#include "core/shell/handler_guard.h"

#include <fstream>
#include <ios>
#include <system_error>

namespace tl7r {
namespace {

namespace fs = std::filesystem;

void showError(Prompts& prompts, const char* text) {
    prompts.message(kMessageCaption, text, PromptIcon::Error);
}

bool ensureFolder(Prompts& prompts, const fs::path& folder) {
    std::error_code error;
    if (fs::is_directory(folder, error)) {
        return true;
    }
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder, error)) {
        showError(prompts, kCannotCreateSettingsFolder);
        return false;
    }
    return true;
}

// A reader of the settings file never sees a half-written image: the bytes go
// to a neighbour first, and the rename that puts them in place is all or nothing.
bool replaceFile(const fs::path& target, std::span<const std::uint8_t> bytes) {
    fs::path temporary = target;
    temporary += ".tmp";
    std::error_code error;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.is_open()) {
            return false;
        }
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            fs::remove(temporary, error);
            return false;
        }
    }
    fs::rename(temporary, target, error);
    if (error) {
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace

fs::path SettingsFileName(const fs::path& folder, std::uint8_t address) {
    return folder / ("KRT" + std::to_string(address) + "_SETTINGS.BIN");
}

std::string MissingSettingsFileText(const fs::path& fileName) {
    return "Файл с настройками " + fileName.string() +
           " отсутствует. Сейчас будут загружены настройки по умолчанию.";
}

bool ReadSettingsBlock(Prompts& prompts, const fs::path& folder, std::uint8_t address,
                       std::size_t offset, std::span<std::uint8_t> destination) {
    const fs::path fileName = SettingsFileName(folder, address);
    std::error_code error;
    const bool exists = fs::exists(fileName, error);
    if (error) {
        return false;
    }
    if (!exists) {
        prompts.message(kMessageCaption, MissingSettingsFileText(fileName),
                        PromptIcon::Information);
        if (!CreateDefaultSettingsFile(prompts, folder, address)) {
            return false;
        }
    }
    std::ifstream in(fileName, std::ios::binary);
    if (!in.is_open()) {
        return false;
    }
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(destination.data()),
            static_cast<std::streamsize>(destination.size()));
    return in.gcount() == static_cast<std::streamsize>(destination.size());
}

bool WriteSettingsBlock(Prompts& prompts, const fs::path& folder, std::uint8_t address,
                        std::size_t offset, std::span<const std::uint8_t> source) {
    if (!ensureFolder(prompts, folder)) {
        return false;
    }
    const fs::path fileName = SettingsFileName(folder, address);
    std::error_code error;
    if (!fs::exists(fileName, error)) {
        std::ofstream created(fileName, std::ios::binary);
        if (!created.is_open()) {
            showError(prompts, kCannotCreateSettingsFile);
            return false;
        }
    }
    // In place, so the rest of the file keeps what it held.
    std::fstream file(fileName, std::ios::binary | std::ios::in | std::ios::out);
    if (!file.is_open()) {
        showError(prompts, kCannotWriteSettingsFile);
        return false;
    }
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char*>(source.data()),
               static_cast<std::streamsize>(source.size()));
    file.close();
    if (!file) {
        showError(prompts, kCannotWriteSettingsFile);
        return false;
    }
    return true;
}

bool CreateDefaultSettingsFile(Prompts& prompts, const fs::path& folder, std::uint8_t address) {
    const SettingsImage image = DefaultSettingsImage();
    if (!replaceFile(SettingsFileName(folder, address), image)) {
        showError(prompts, kCannotCreateSettingsFile);
        return false;
    }
    return true;
}

bool WriteWholeSettingsFile(Prompts& prompts, const fs::path& folder, std::uint8_t address,
                            const SettingsImage& image) {
    if (!ensureFolder(prompts, folder)) {
        return false;
    }
    if (!replaceFile(SettingsFileName(folder, address), image)) {
        showError(prompts, kCannotCreateSettingsFile);
        return false;
    }
    return true;
}

} // namespace tl7r
