#pragma once

#include "core/platform/prompts.h"
#include "core/settings/default_settings_image.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace tl7r {

// The PC's copy of one unit's settings image: the image byte for byte, one file
// per unit address in the settings folder. No handle is kept between calls and
// nothing is cached; every call opens and closes the file. Failures are shown
// through prompts under the common caption.

inline constexpr const char* kCannotCreateSettingsFolder =
    "Невозможно создать каталог хранения настроек";
inline constexpr const char* kCannotCreateSettingsFile =
    "Невозможно создать файл хранения настроек";
// An existing file that refuses the write; the save then counts as failed.
inline constexpr const char* kCannotWriteSettingsFile =
    "Невозможно записать файл хранения настроек";

// "KRT<address>_SETTINGS.BIN" in the folder, the address in decimal.
std::filesystem::path SettingsFileName(const std::filesystem::path& folder, std::uint8_t address);

// "Файл с настройками <name> отсутствует. ..." shown before a default file is made.
std::string MissingSettingsFileText(const std::filesystem::path& fileName);

// Reads destination.size() bytes at offset; a missing file is first created with
// the default image (after telling the user). True exactly when all bytes were
// read; a file too short or unreadable fails without a message.
bool ReadSettingsBlock(Prompts& prompts, const std::filesystem::path& folder, std::uint8_t address,
                       std::size_t offset, std::span<std::uint8_t> destination);

// Writes source at offset in place, creating the folder and the file as needed.
// A new file gets only the bytes up to the end of the block (zeros before it).
bool WriteSettingsBlock(Prompts& prompts, const std::filesystem::path& folder, std::uint8_t address,
                        std::size_t offset, std::span<const std::uint8_t> source);

// Replaces the file with the default image. Does not create the folder.
bool CreateDefaultSettingsFile(Prompts& prompts, const std::filesystem::path& folder,
                               std::uint8_t address);

// Replaces the file with a whole image, creating the folder as needed. The file
// is swapped in only once the image is fully written, so a failure leaves the
// previous copy as it was.
bool WriteWholeSettingsFile(Prompts& prompts, const std::filesystem::path& folder,
                            std::uint8_t address, const SettingsImage& image);

} // namespace tl7r
