#pragma once

#include "core/platform/clock.h"
#include "core/platform/file_paths.h"
#include "core/platform/prompts.h"
#include "core/settings/default_settings_image.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

namespace tl7r {

// The PC's copy of one unit's settings image: the image byte for byte, one file
// per unit address in the settings folder. No handle is kept between calls and
// nothing is cached; every call opens and closes the file. Calls return what went
// wrong; the caller decides whether and how the user hears of it.

inline constexpr const char* kCannotCreateSettingsFolder =
    "Невозможно создать каталог хранения настроек";
inline constexpr const char* kCannotCreateSettingsFile =
    "Невозможно создать файл хранения настроек";
// An existing file that refuses the write; the save then counts as failed.
inline constexpr const char* kCannotWriteSettingsFile =
    "Невозможно записать файл хранения настроек";

inline constexpr const char* kCannotReadSettingsFile = "Не удается прочитать файл с настройками.";

enum class SettingsFileFailure {
    None,
    CannotCreateFolder,
    CannotCreateFile,
    CannotWriteFile,
    // Only a file named by the caller can be missing; the unit's own file is made instead.
    Missing,
    // The file ends before the block does.
    TooShort,
    CannotRead,
    // A whole image must be a file of exactly the image's size.
    WrongSize,
    NotAFile,
    // The previous file could not be kept in the backup folder, so it was not replaced.
    CannotBackUp,
};

struct SettingsFileResult {
    SettingsFileFailure failure = SettingsFileFailure::None;
    // A read found no file and made the default one first (or failed to: see failure).
    bool fileWasMissing = false;
    std::filesystem::path file;
    // The size found, where a whole image was looked for.
    std::uintmax_t size = 0;
    // The copy of the previous file kept before it was replaced; for CannotBackUp, the
    // backup folder that refused it.
    std::filesystem::path backup;
    // The file a write went to: file, or the target of the symbolic link at its name.
    std::filesystem::path written;
    // What the system said, where it said anything: a name too long, a missing folder, no
    // permission, a full disk.
    std::error_code cause;

    bool ok() const { return failure == SettingsFileFailure::None; }
    explicit operator bool() const { return ok(); }
};

// "KRT<address>_SETTINGS.BIN" in the folder, the address in decimal.
std::filesystem::path SettingsFileName(const std::filesystem::path& folder, std::uint8_t address);

// "Файл с настройками <name> отсутствует. ..." shown before a default file is made.
std::string MissingSettingsFileText(const std::filesystem::path& fileName);

// The error box the configurator shows for a failure; empty where it shows none
// (a file too short, or unreadable for no reason the system gave, is the caller's to word).
std::string SettingsFileMessage(SettingsFileFailure failure);
// The same, naming the file and its size where a whole image was refused for its size.
std::string SettingsFileMessage(const SettingsFileResult& result);

// The system's reason for a failure in the configurator's words, e.g. "нет места на диске".
std::string FileCauseText(const std::error_code& cause);

// "Настройки записаны в файл <target> ..." where a write went through a symbolic link to
// another file; empty otherwise.
std::string SettingsFileWrittenText(const SettingsFileResult& result);

// The error box for a file the user named that cannot serve as a whole image: the file and
// why, for every failure, a missing file and an unreadable one included.
std::string ChosenSettingsFileMessage(const SettingsFileResult& result);

// Tells the user of a result without waiting, a write through a link among it, the missing-file
// notice first and then the error. True when the call succeeded.
bool InformSettingsFileResult(Prompts& prompts, const SettingsFileResult& result);

// Reads destination.size() bytes at offset; a missing file is first created with
// the default image. Succeeds exactly when all bytes were read.
SettingsFileResult ReadSettingsBlock(const std::filesystem::path& folder, std::uint8_t address,
                                     std::size_t offset, std::span<std::uint8_t> destination);

// The same for a file given by name, which is never made up: missing is a failure, and
// anything but a regular file (or a link to one) is refused unopened (NotAFile).
SettingsFileResult ReadSettingsBlock(const std::filesystem::path& file, std::size_t offset,
                                     std::span<std::uint8_t> destination);

// Whether file holds one whole image: a regular file (or a link to one) of exactly the
// image's size. Missing, NotAFile, WrongSize (with the size found) or CannotRead otherwise.
// The block store takes nothing else either: a block read from a short file is zeros past
// its end, and a block written into one makes a file no whole-image command accepts.
SettingsFileResult CheckWholeSettingsFile(const std::filesystem::path& file);

// The whole image from a file that holds exactly one: a regular file of 28160 bytes. Any
// other (longer, shorter, a pipe or a device that might never end) is refused unread, so
// neither a stray file nor a blocked read reaches the unit.
SettingsFileResult ReadWholeSettingsFile(const std::filesystem::path& file, SettingsImage& image);

// The same for the unit's own file, made with the default image when missing.
SettingsFileResult ReadWholeSettingsFile(const std::filesystem::path& folder, std::uint8_t address,
                                         SettingsImage& image);

// Writes source at offset in place, creating the folder and the file as needed.
// A new file gets only the bytes up to the end of the block (zeros before it).
SettingsFileResult WriteSettingsBlock(const std::filesystem::path& folder, std::uint8_t address,
                                      std::size_t offset, std::span<const std::uint8_t> source);

// Replaces the file with the default image, creating the folder as needed.
SettingsFileResult CreateDefaultSettingsFile(const std::filesystem::path& folder,
                                             std::uint8_t address);

// Replaces the file with a whole image, creating the folder as needed. The file
// is swapped in only once the image is fully written, so a failure leaves the
// previous copy as it was.
SettingsFileResult WriteWholeSettingsFile(const std::filesystem::path& folder, std::uint8_t address,
                                          const SettingsImage& image);

// The same for a file given by name; its folder is created as needed.
SettingsFileResult WriteWholeSettingsFile(const std::filesystem::path& file,
                                          const SettingsImage& image);

// The same, but an existing file is first copied into its backup folder (settings_backup.h),
// the copy named by now. When the copy cannot be made the file is left as it was and the
// result says CannotBackUp: an engineer would rather retry than lose the only copy.
SettingsFileResult WriteWholeSettingsFile(const std::filesystem::path& file,
                                          const SettingsImage& image, const LocalDateTime& now);
SettingsFileResult WriteWholeSettingsFile(const std::filesystem::path& folder, std::uint8_t address,
                                          const SettingsImage& image, const LocalDateTime& now);

// Puts copy (one of file's backups) in place of file byte for byte, file itself first kept in
// the backup folder as any replacement keeps it. A copy that is not one whole image (missing,
// not a regular file, not exactly the image's size, unreadable) is refused before anything is
// touched, and the result then names the copy.
SettingsFileResult RestoreSettingsFile(const std::filesystem::path& file,
                                       const std::filesystem::path& copy, const LocalDateTime& now);

} // namespace tl7r
