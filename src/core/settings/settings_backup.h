#pragma once

#include "core/platform/clock.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace tl7r {

// Earlier copies of a settings file, kept in a "backup" folder beside it before the file is
// replaced, so a whole-image read from the wrong unit or a stray default file can be undone
// by hand. A copy of KRT5_SETTINGS.BIN is named KRT5_SETTINGS.20261215-141900.BIN (the local
// time of the copy); a second copy in the same second gets "-2", "-3" after the time.

inline constexpr std::size_t kKeptSettingsBackups = 20;
inline constexpr const char* kSettingsBackupFolder = "backup";

enum class BackupKeeping {
    // Before the whole file is replaced.
    EveryTime,
    // Before one block is written in place: the first write of a day keeps the file as the
    // day found it, later ones add nothing.
    OncePerDay,
};

struct SettingsBackup {
    enum class Outcome {
        Made,
        // No file to keep yet, or today's copy is there already.
        NotNeeded,
        Failed,
    };
    Outcome outcome = Outcome::NotNeeded;
    // The copy made; for a failure, the backup folder.
    std::filesystem::path path;
    // Why the copy could not be made.
    std::error_code error;

    bool ok() const { return outcome != Outcome::Failed; }
};

std::filesystem::path SettingsBackupFolder(const std::filesystem::path& file);

// The name of the copy of file taken at when; sequence 1 has no suffix.
std::filesystem::path SettingsBackupName(const std::filesystem::path& file,
                                         const LocalDateTime& when, int sequence = 1);

// Copies file into its backup folder (made as needed) under a name no other copy has, then
// removes the oldest copies of that file beyond kKeptSettingsBackups. Only a regular file is
// copied, only into a real folder (a link in its place is refused), and pruning removes only
// regular files named as copies of this file. A missing file needs no copy.
SettingsBackup BackUpSettingsFile(const std::filesystem::path& file, const LocalDateTime& now,
                                  BackupKeeping keeping);

// The copies of file in its backup folder, oldest first.
std::vector<std::filesystem::path> SettingsBackups(const std::filesystem::path& file);

// One copy as the engineer picks it: when it was taken, read from its name, and how large it is.
struct SettingsBackupCopy {
    std::filesystem::path path;
    LocalDateTime time;
    // 2 for the second copy within the same second ("-2" in the name).
    int sequence = 1;
    // Nothing when the system would not say.
    std::optional<std::uintmax_t> size;
};

// The same copies newest first, each with its time and size. Names that only look like
// copies (another unit's, a month 13, a stray suffix) are not among them.
std::vector<SettingsBackupCopy> ListSettingsBackups(const std::filesystem::path& file);

// Whether candidate is one of file's copies: in its backup folder and named as a copy of it.
bool IsSettingsBackupOf(const std::filesystem::path& file, const std::filesystem::path& candidate);

// The time in the name of a copy of file, or nothing when candidate is not named as one.
std::optional<LocalDateTime> SettingsBackupTime(const std::filesystem::path& file,
                                                const std::filesystem::path& candidate);

} // namespace tl7r
